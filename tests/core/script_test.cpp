/*
 * Runs small JavaScript programs through handleEvaluate and checks the configuration or the error
 * that comes back. Successful cases drive the task to its end with runTask and compare the
 * returned JSON, while failing ones go through errorOf, which turns a ScriptError into plain text.
 * The endless-loop cases pass a 300 ms limit so that they end quickly.
 */
#include "core/script_runner.h"

#include "common/ordered_json.h"

#include "support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {
// Catches ScriptError and nothing unrelated to it, so another kind of exception still fails the
// calling test. A script that succeeds gives the marker "<no error>", which cannot be mistaken for
// an expected message.
QString errorOf(const QString &script, std::chrono::milliseconds limit = kScriptTimeLimit)
{
    try {
        (void)test::runTask(handleEvaluate(script, OrderedJson{{"mode", "rule"}}, limit));
    } catch (const ScriptError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}
} // namespace

TEST(HandleEvaluate, IdentityMainGainsEmptyProxyProviders)
{
    const OrderedJson config = {{"mixed-port", 7890}, {"proxies", {{{"name", "a"}}}}};
    const auto out = test::runTask(handleEvaluate(QStringLiteral("function main(config) { return config; }"), config));
    const OrderedJson expected = {{"mixed-port", 7890}, {"proxies", {{{"name", "a"}}}}, {"proxy-providers", OrderedJson::object()}};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.dump(), expected.dump()); // key order survives
}

TEST(HandleEvaluate, ScriptsAmendTheConfiguration)
{
    // The script writes into config["proxy-providers"] although the input has no such key, so the
    // empty map must be added before main runs; otherwise this line of the script would throw. The
    // two proxies give the name "节点 2", which also takes non-ASCII text through the engine and
    // back.
    const QString script = QStringLiteral(R"(
        const extra = ["DOMAIN-SUFFIX,example.com,DIRECT"];
        function main(config) {
          config.rules = extra.concat(config.rules || []);
          config["proxy-providers"].p = { type: "http" };
          config.name = "节点 " + config.proxies.length;
          return config;
        })");
    const auto out = test::runTask(handleEvaluate(script, OrderedJson{{"proxies", {1, 2}}, {"rules", {"MATCH,Proxy"}}}));
    EXPECT_EQ(out["rules"], (OrderedJson{"DOMAIN-SUFFIX,example.com,DIRECT", "MATCH,Proxy"}));
    EXPECT_EQ(out["proxy-providers"]["p"]["type"], "http");
    EXPECT_EQ(out["name"], "节点 2");
}

TEST(HandleEvaluate, NullResultGivesTheInputBack)
{
    // The script changes its argument before returning null. The missing "changed" key shows that
    // the result comes from the input and not from the object the script was handed.
    const auto out = test::runTask(handleEvaluate(QStringLiteral("function main(c) { c.changed = 1; return null; }"),
                                                  OrderedJson{{"a", 1}}));
    EXPECT_EQ(out, (OrderedJson{{"a", 1}, {"proxy-providers", OrderedJson::object()}}));
}

TEST(HandleEvaluate, PromisesAreAwaited)
{
    const auto out = test::runTask(handleEvaluate(
        QStringLiteral("async function main(c) { c.x = await Promise.resolve(5); return c; }"), OrderedJson{{"a", 1}}));
    EXPECT_EQ(out["x"], 5);
    // A rejected promise must surface as the same ScriptError text that a plain throw would give.
    EXPECT_EQ(errorOf(QStringLiteral("async function main(c) { throw new Error('nope'); }")), "Error: nope");
}

TEST(HandleEvaluate, ErrorsCarryTheRuntimeText)
{
    EXPECT_TRUE(errorOf(QStringLiteral("var x = 1;")).contains("main")) << errorOf(QStringLiteral("var x = 1;")).toStdString();
    EXPECT_EQ(errorOf(QStringLiteral("function main() { throw new TypeError('bad rule'); }")), "TypeError: bad rule");
    EXPECT_TRUE(errorOf(QStringLiteral("function main( {")).startsWith("SyntaxError"));
    EXPECT_TRUE(errorOf(QStringLiteral("function main() { return 42; }")).startsWith("main must return a map"));
    // An array is an object to JavaScript, so it needs refusing separately from a number such as
    // 42.
    EXPECT_TRUE(errorOf(QStringLiteral("function main() { return [1]; }")).startsWith("main must return a map"));
}

TEST(HandleEvaluate, NoHostObjects)
{
    for (const char *name : {"setTimeout", "require", "process", "fetch", "XMLHttpRequest", "window"}) {
        const QString script = QStringLiteral("function main(c) { c.t = typeof %1; return c; }").arg(QLatin1String(name));
        // typeof on an undeclared name yields "undefined" instead of throwing, so a missing host
        // object shows up as a value in the result.
        EXPECT_EQ(test::runTask(handleEvaluate(script, OrderedJson::object()))["t"], "undefined") << name;
    }
}

TEST(HandleEvaluate, AnEndlessScriptIsStopped)
{
    QElapsedTimer timer;
    timer.start();
    const QString error = errorOf(QStringLiteral("function main(c) { while (true) {} }"), 300ms);
    EXPECT_EQ(error, "The script was stopped after running for 0.3 s");
    EXPECT_LT(timer.elapsed(), 5000);
    // Endless top-level code, before main is even called.
    EXPECT_EQ(errorOf(QStringLiteral("for (;;) {}\nfunction main(c) { return c; }"), 300ms),
              "The script was stopped after running for 0.3 s");
}

TEST(HandleEvaluate, TheUiLoopKeepsRunningMeanwhile)
{
    // The ticker lives on the test's own thread, so it advances only if the event loop turns while
    // the script spins. At 10 ms over 300 ms about 30 ticks are possible; asking for 5 leaves room
    // for a slow machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    (void)errorOf(QStringLiteral("function main(c) { while (true) {} }"), 300ms);
    EXPECT_GE(ticks, 5);
}
