#pragma once

#include "common/errors.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace marigold {

// A call on a named channel between the application and the host program:
// a method name and its arguments in the standard codec's value space
// (null, bool, numbers, text, lists, maps with text keys).
struct MethodCall {
    QString method;
    QVariant arguments;
};

// The reply to a MethodCall: a value (null included), an error, or "not
// implemented" for a method, or a channel, nobody serves.
struct MethodResult {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::success;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResult success(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}}; }
    static MethodResult error(QString code, QString message) { return {Kind::error, {}, std::move(code), std::move(message)}; }
    static MethodResult notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }

    [[nodiscard]] bool isSuccess() const { return kind == Kind::success; }
};

// An error reply or a missing handler, where the caller needs a value.
struct MethodChannelError : Error {
    using Error::Error;
};

using MethodHandler = std::function<MethodResult(const MethodCall &)>;

// Carries calls between the two sides of the process by channel name. Both
// sides run on the UI thread, so a call is answered before send returns.
class Messenger {
public:
    // Replaces the channel's handler; an empty one removes it.
    void setHandler(const QString &channel, MethodHandler handler);
    [[nodiscard]] bool hasHandler(const QString &channel) const { return _handlers.contains(channel); }
    MethodResult send(const QString &channel, const MethodCall &call) const;

private:
    QHash<QString, MethodHandler> _handlers;
};

// The process's one messenger.
Messenger &messenger();

// One named channel on a messenger.
class MethodChannel {
public:
    explicit MethodChannel(QString name, Messenger &messenger = marigold::messenger())
        : _name(std::move(name)), _messenger(&messenger)
    {
    }

    [[nodiscard]] const QString &name() const { return _name; }
    void setMethodCallHandler(MethodHandler handler) { _messenger->setHandler(_name, std::move(handler)); }
    MethodResult invokeMethod(const QString &method, const QVariant &arguments = {}) const
    {
        return _messenger->send(_name, MethodCall{method, arguments});
    }
    // The success value; an error or a missing handler throws MethodChannelError.
    QVariant invokeValue(const QString &method, const QVariant &arguments = {}) const;

private:
    QString _name;
    Messenger *_messenger;
};

} // namespace marigold
