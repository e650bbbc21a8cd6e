/*
 * Runs a JavaScript override over a configuration with JavaScriptCore. evaluateScript joins the
 * script with a call of main that has the configuration written in as JSON, evaluates this in a
 * Context made for the one run, unwraps a promise if there is one and reads the result back
 * through JSON. Context owns the engine objects and turns a JavaScript exception or an expired
 * time limit into ScriptError. handleEvaluate moves the same work to a small thread pool.
 */
#include "core/script_runner.h"

#include "common/background_task.h"
#include "common/json_ext.h"
#include "common/ordered_json.h"
#include "common/threads.h"


#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <exception>
#include <optional>

// Exported by the library, but the header that declares it is not installed.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback, void *context);
}

namespace marigold {

namespace {

// Owns one reference to an engine string. Copying is deleted because two owners would release the
// same reference twice.
struct JsString {
    explicit JsString(const QString &text)
        : ref(JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()), size_t(text.size())))
    {
    }
    // Takes over the reference that a Create or Copy function returned, without retaining it
    // again.
    explicit JsString(JSStringRef adopted) : ref(adopted) {}
    ~JsString()
    {
        if (ref)
            JSStringRelease(ref);
    }
    JsString(const JsString &) = delete;
    JsString &operator=(const JsString &) = delete;

    [[nodiscard]] QString toQString() const
    {
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(JSStringGetCharactersPtr(ref)),
                                  qsizetype(JSStringGetLength(ref)));
    }

    JSStringRef ref;
};

// Lets _check tell a run ended by the time limit from a script that threw.
struct Watch {
    std::atomic<bool> stopped{false};
};

// The engine calls this when the limit is reached; returning true ends the script, false would let
// it go on.
bool terminate(JSContextRef, void *context)
{
    static_cast<Watch *>(context)->stopped = true;
    return true;
}

class Context {
public:
    explicit Context(std::chrono::milliseconds limit)
        : _limit(limit), _group(JSContextGroupCreate())
    {
        // The engine keeps the address of _watch, so a Context must stay where it was built. The
        // limit is given in seconds: 1500 ms becomes 1.5.
        JSContextGroupSetExecutionTimeLimit(_group, double(limit.count()) / 1000.0, &terminate, &_watch);
        _ctx = JSGlobalContextCreateInGroup(_group, nullptr);
    }
    ~Context()
    {
        JSGlobalContextRelease(_ctx);
        JSContextGroupRelease(_group);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    JSValueRef evaluate(const QString &source)
    {
        const JsString text(source);
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(_ctx, text.ref, nullptr, nullptr, 1, &exception);
        _check(exception);
        return value;
    }

    // The conversion can run script code, such as a toString that throws. The fixed text then
    // stands in, so reporting one error does not raise another.
    [[nodiscard]] QString toText(JSValueRef value)
    {
        JSValueRef exception = nullptr;
        JSStringRef s = JSValueToStringCopy(_ctx, value, &exception);
        if (!s)
            return QStringLiteral("Script error");
        return JsString(s).toQString();
    }

    // Tests against this context's Promise constructor, so an ordinary object that merely has a
    // `then` method is not awaited.
    [[nodiscard]] bool isPromise(JSValueRef value)
    {
        if (!JSValueIsObject(_ctx, value))
            return false;
        const JsString name(QStringLiteral("Promise"));
        JSValueRef ctor = JSObjectGetProperty(_ctx, JSContextGetGlobalObject(_ctx), name.ref, nullptr);
        if (!ctor || !JSValueIsObject(_ctx, ctor))
            return false;
        return JSValueIsInstanceOfConstructor(_ctx, value, JSValueToObject(_ctx, ctor, nullptr), nullptr);
    }

    void setGlobal(const QString &name, JSValueRef value)
    {
        const JsString key(name);
        JSObjectSetProperty(_ctx, JSContextGetGlobalObject(_ctx), key.ref, value, kJSPropertyAttributeNone, nullptr);
    }

    [[nodiscard]] std::string toJson(JSValueRef value)
    {
        JSValueRef exception = nullptr;
        JSStringRef json = JSValueCreateJSONString(_ctx, value, 0, &exception);
        _check(exception);
        // A value that JSON cannot express, such as a function, can give no text without raising
        // an exception, so it needs its own error.
        if (!json)
            throw ScriptError("The value main returned cannot be read as JSON");
        return JsString(json).toQString().toStdString();
    }

    JSContextRef ctx() const { return _ctx; }

private:
    void _check(JSValueRef exception)
    {
        // Tested before the exception, so a stopped script is reported by its limit and not by the
        // engine's text. The flag is never cleared: after a stop, each later check in this Context
        // fails too.
        if (_watch.stopped) {
            throw ScriptError("The script was stopped after running for "
                              + QString::number(double(_limit.count()) / 1000.0).toStdString() + " s");
        }
        if (exception)
            throw ScriptError(toText(exception).toStdString());
    }

    std::chrono::milliseconds _limit;
    Watch _watch;
    JSContextGroupRef _group;
    JSGlobalContextRef _ctx = nullptr;
};

// Scripts run two at a time on threads of their own.
auto *scriptPool()
{
    static auto *pool = ownWorkerPool(2, std::chrono::seconds(30));
    return pool;
}

} // namespace

OrderedJson evaluateScript(const QString &script, OrderedJson config, std::chrono::milliseconds timeLimit)
{
    if (!config.is_object())
        throw ScriptError("The configuration must be a map");
    // An explicit null is replaced like a missing key, so a script can index the map without
    // testing for it.
    if (!config.contains("proxy-providers") || config["proxy-providers"].is_null())
        config["proxy-providers"] = OrderedJson::object();
    // JSON text is also a JavaScript expression, so it can stand directly as main's argument. The
    // newline ahead of main keeps a `//` comment on the script's last line from swallowing the
    // call.
    const QString json = QString::fromStdString(config.dump());
    const QString source = QStringLiteral("      ") + script + QStringLiteral("\n      main(") + json
        + QStringLiteral(")\n    ");

    Context context(timeLimit);
    JSValueRef result = context.evaluate(source);
    if (context.isPromise(result)) {
        // Promise jobs run before evaluation returns, so a settled promise has
        // left its outcome here by the time the second evaluation ends.
        context.setGlobal(QStringLiteral("__marigoldPending"), result);
        result = context.evaluate(QStringLiteral(
            "var __marigoldOutcome; __marigoldPending.then("
            "function (v) { __marigoldOutcome = { value: v }; },"
            "function (e) { __marigoldOutcome = { error: String(e) }; });"));
        result = context.evaluate(QStringLiteral("__marigoldOutcome"));
        // No timer or other host event exists here that could settle the promise later, so an
        // undefined outcome is final.
        if (JSValueIsUndefined(context.ctx(), result))
            throw ScriptError("The promise main returned never settled");
        // A fulfilled outcome has no `error` property, so undefined means success. String(e) keeps
        // this true for a rejection without a reason, which gives the text "undefined".
        const JSValueRef error = context.evaluate(QStringLiteral("__marigoldOutcome.error"));
        if (!JSValueIsUndefined(context.ctx(), error))
            throw ScriptError(context.toText(error).toStdString());
        result = context.evaluate(QStringLiteral("__marigoldOutcome.value"));
    }
    // The script worked on a parsed copy, so edits it made in place are not in `config`: a main
    // that sets a key and returns nothing changes nothing.
    if (!result || JSValueIsUndefined(context.ctx(), result) || JSValueIsNull(context.ctx(), result))
        return config;
    if (!JSValueIsObject(context.ctx(), result))
        throw ScriptError("main must return a map, not " + context.toText(result).toStdString());
    OrderedJson out;
    try {
        out = parseOutsideJson(context.toJson(result));
    } catch (const JsonReadError &e) {
        throw ScriptError(std::string("main returned an unusable map: ") + e.what());
    }
    // An array is an object to JavaScript and passes the earlier test; it is turned away here.
    if (!out.is_object())
        throw ScriptError("main must return a map");
    return out;
}

QCoro::Task<OrderedJson> handleEvaluate(QString script, OrderedJson config, std::chrono::milliseconds timeLimit)
{
    // `mutable` lets the captured configuration be moved into the call; in a const closure
    // std::move would end in a copy.
    auto work = [script = std::move(script), config = std::move(config), timeLimit]() mutable {
        return evaluateScript(script, std::move(config), timeLimit);
    };
    co_return co_await runInBackground(std::move(work), scriptPool());
}

} // namespace marigold
