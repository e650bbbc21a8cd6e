/*
 * Routes a named call to the handler registered under the channel's name and hands its reply
 * straight back; callers that need a plain value get failures as exceptions instead.
 */
#include "platform/method_channel.h"

namespace marigold {

void Messenger::setHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

MethodResult Messenger::send(const QString &channel, const MethodCall &call) const
{
    const auto found = _handlers.constFind(channel);
    // A channel without a handler answers just like a handler that does not know the method.
    if (found == _handlers.constEnd())
        return MethodResult::notImplemented();
    // A copy: the handler may replace itself while it runs.
    const MethodHandler handler = found.value();
    return handler(call);
}

Messenger &messenger()
{
    static Messenger instance;
    return instance;
}

QVariant MethodChannel::invokeValue(const QString &method, const QVariant &arguments) const
{
    const MethodResult result = invokeMethod(method, arguments);
    switch (result.kind) {
    case MethodResult::Kind::success:
        return result.value;
    case MethodResult::Kind::error:
        throw MethodChannelError(QStringLiteral("%1.%2: %3 %4").arg(_name, method, result.errorCode, result.errorMessage));
    case MethodResult::Kind::notImplemented:
        // Leaves the switch for the throw below, so each reply other than success ends in an
        // exception.
        break;
    }
    throw MethodChannelError(QStringLiteral("%1.%2: not implemented").arg(_name, method));
}

} // namespace marigold
