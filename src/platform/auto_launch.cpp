/*
 * Asks the host over a method channel whether launch at login is on, and switches it. Both
 * switching calls read the state first and send a request only when it differs. The channel is
 * called synchronously inside the coroutines, so nothing here waits on the event loop.
 */
#include "platform/auto_launch.h"

#include "platform/method_channel.h"

#include <QVariantMap>

namespace marigold {

namespace {

MethodChannel channel()
{
    return MethodChannel(QString::fromLatin1(AutoLaunch::kChannel));
}

} // namespace

bool AutoLaunch::_isEnabledNow() const
{
    const QVariant reply = channel().invokeValue(QStringLiteral("launchAtStartupIsEnabled"));
    // toBool() would turn a missing or odd reply into a plain false, so the type is checked first.
    if (reply.typeId() != QMetaType::Bool)
        throw MethodChannelError(QStringLiteral("launch_at_startup: launchAtStartupIsEnabled gave no bool"));
    return reply.toBool();
}

void AutoLaunch::_set(bool wanted) const
{
    if (_isEnabledNow() == wanted)
        return;
    (void)channel().invokeMethod(QStringLiteral("launchAtStartupSetEnabled"),
                                 QVariantMap{{QStringLiteral("setEnabledValue"), wanted}});
}

QCoro::Task<bool> AutoLaunch::isEnable() const
{
    co_return _isEnabledNow();
}

QCoro::Task<bool> AutoLaunch::enable() const
{
    _set(true);
    // Reached only when _set() did not throw; the new state is not read back.
    co_return true;
}

QCoro::Task<bool> AutoLaunch::disable() const
{
    _set(false);
    co_return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) const
{
    // Awaited into a local: g++ 12 leaks this frame when the await sits in the condition.
    const bool enabled = co_await isEnable();
    if (enabled == wanted)
        co_return;
    if (wanted)
        co_await enable();
    else
        co_await disable();
}

AutoLaunch &autoLaunch()
{
    static AutoLaunch instance;
    return instance;
}

} // namespace marigold
