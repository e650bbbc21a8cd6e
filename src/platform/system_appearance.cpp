/*
 * Keeps the desktop's accent colour, dark preference and text scale as the settings portal reports
 * them over D-Bus. Two paths meet in _apply: load asks for three keys in turn through _read and
 * _call, and the SettingChanged signal brings later changes. Values are unwrapped and checked
 * before they are stored. An unusable accent or colour scheme clears the stored one, while an
 * unusable text scale leaves the last one in place.
 */
#include "platform/system_appearance.h"

#include "common/completer.h"
#include "common/timing.h"
#include "models/view_state.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <cmath>

namespace marigold {

Brightness SystemAppearance::brightness() const
{
    return isDark() ? Brightness::dark : Brightness::light;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kAccentColor = QStringLiteral("accent-color");
const QString kColorScheme = QStringLiteral("color-scheme");
// GNOME's text size setting, which its portal backend passes on.
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kTextScaling = QStringLiteral("text-scaling-factor");

QDBusConnection busOf(const QString &name)
{
    // A named connection must already have been opened under that name; otherwise the result is a
    // disconnected one, which the constructor and load both test for.
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

// A value may come wrapped in one or two variants (the older Read method adds one).
QVariant unwrap(QVariant value)
{
    // A value of variant(variant(1)) takes two passes to become 1; a plain value passes through
    // untouched.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<quint32> accentFromVariant(const QVariant &value)
{
    // A D-Bus structure reaches Qt as a QDBusArgument still to be read, not as a ready value. The
    // signature is compared before reading because the three extractions below expect exactly
    // three doubles.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    return accentFromPortal(red, green, blue);
}

} // namespace

std::optional<quint32> accentFromPortal(double red, double green, double blue)
{
    auto channel = [](double v) -> std::optional<quint32> {
        // Both comparisons are false for NaN, so it needs the isfinite test to be refused.
        if (!std::isfinite(v) || v < 0.0 || v > 1.0)
            return std::nullopt;
        return quint32(std::lround(v * 255.0));
    };
    const auto r = channel(red), g = channel(green), b = channel(blue);
    // One bad channel rejects the whole colour, so no colour is made from partial data.
    if (!r || !g || !b)
        return std::nullopt;
    // Alpha is always full. For 1.0, 0.5, 0.0 the channels are 255, 128 (127.5 rounded up) and 0,
    // which gives 0xFFFF8000.
    return 0xFF000000u | (*r << 16) | (*g << 8) | *b;
}

PortalAppearance::PortalAppearance(QString busName, Scheduler &scheduler, QObject *parent)
    : SystemAppearance(parent)
    , _busName(std::move(busName))
    , _scheduler(scheduler)
{
    QDBusConnection bus = busOf(_busName);
    if (bus.isConnected()) {
        // The slot is matched by its signature text, which names a type Qt
        // knows by name only once it is registered.
        qRegisterMetaType<QDBusVariant>();
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(_onSettingChanged(QString, QString, QDBusVariant)));
    }
}

QCoro::Task<void> PortalAppearance::load()
{
    if (!busOf(_busName).isConnected())
        co_return;
    // The guard is taken before the first wait, since this coroutine can resume after the reader
    // has been destroyed. No member may be touched after a co_await until alive() has been asked.
    const LifeGuard life = _life.guard();
    const QList<std::pair<QString, QString>> keys{
        {kAppearance, kAccentColor}, {kAppearance, kColorScheme}, {kGnomeInterface, kTextScaling}};
    // The keys are read one after another, so a portal that accepts calls but never answers costs
    // three time-outs, 3 x 2 s = 6 s. A key that fails is skipped and the next is still tried.
    for (const auto &[group, key] : keys) {
        const std::optional<QVariant> value = co_await _read(group, key);
        if (!life.alive())
            co_return;
        if (value)
            _apply(group, key, *value);
    }
}

// Turns one asynchronous D-Bus call into an awaitable reply. An answer, the reader's destruction
// or the time-out can each end the wait, and all of them yield a message, so the caller has only
// the message type to test.
QCoro::Task<QDBusMessage> PortalAppearance::_call(QDBusMessage message)
{
    Completer<QDBusMessage> reply;
    // The watcher is a child of the reader, so destroying the reader destroys it too and fires the
    // destroyed handler below. That handler ends the wait, which would otherwise be left to the
    // time-out.
    auto *watcher = new QDBusPendingCallWatcher(busOf(_busName).asyncCall(message), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [reply, watcher]() mutable {
        // The lambdas hold copies of one shared completer, and each checks it first so that it is
        // completed once. Deleting the watcher after a normal answer also fires destroyed, which
        // then finds nothing to do.
        if (!reply.isCompleted())
            reply.complete(watcher->reply());
        watcher->deleteLater();
    });
    // A call still open when the reader goes (after its time-out) ends as an error.
    QObject::connect(watcher, &QObject::destroyed, [reply, message]() mutable {
        if (!reply.isCompleted())
            reply.complete(message.createErrorReply(QDBusError::Disconnected, QStringLiteral("Reader closed")));
    });
    TimeoutOptions<QDBusMessage> options;
    options.timeout = kReadTimeout;
    options.scheduler = &_scheduler;
    options.onTimeout = [message] {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                        QStringLiteral("No answer from the desktop portal"));
    };
    co_return co_await withTimeout(reply.future(), std::move(options));
}

QCoro::Task<std::optional<QVariant>> PortalAppearance::_read(QString group, QString key)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadOne"));
    message << group << key;
    QDBusMessage reply = co_await _call(message);
    // Only UnknownMethod leads to a second call. A time-out is not retried, and the Disconnected
    // error of a destroyed reader falls through to the return below without using the object
    // again.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // Portals before version 2 have only Read.
        QDBusMessage older = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        older << group << key;
        reply = co_await _call(older);
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return unwrap(reply.arguments().constFirst());
}

void PortalAppearance::_onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    _apply(group, key, unwrap(value.variant()));
}

void PortalAppearance::_apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == kAppearance && key == kAccentColor) {
        const std::optional<quint32> accent = accentFromVariant(value);
        // Absent and present count as different, so losing the colour is signalled as well as
        // gaining one. A repeat of the same value stays silent.
        if (accent != _accent) {
            _accent = accent;
            Q_EMIT accentColorChanged();
        }
    } else if (group == kAppearance && key == kColorScheme) {
        // 0 no preference, 1 prefers dark, 2 prefers light.
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        // Both 0 and 2 are stored as false, so "no preference" counts as a known answer of not
        // dark. A value of 3, or one that is not a number, is stored as absent.
        const std::optional<bool> dark = ok && scheme <= 2 ? std::optional<bool>(scheme == 1) : std::nullopt;
        if (dark != _dark) {
            _dark = dark;
            Q_EMIT prefersDarkChanged();
        }
    } else if (group == kGnomeInterface && key == kTextScaling) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        // The text scale has no change signal, so a new factor is seen only when textScaleFactor
        // is next called.
        if (ok && std::isfinite(factor) && factor > 0)
            _textScale = factor;
    }
}

template<>
ServiceSlot<SystemAppearance> &serviceSlot<SystemAppearance>()
{
    static ServiceSlot<SystemAppearance> slot([]() -> SystemAppearance & {
        // Made by the first call and never deleted, so no D-Bus teardown happens during static
        // destruction.
        static auto *appearance = new PortalAppearance();
        return *appearance;
    });
    return slot;
}

SystemAppearance &systemAppearance()
{
    return serviceSlot<SystemAppearance>().get();
}

} // namespace marigold
