/*
 * Turns launch at login on and off by writing or deleting one desktop entry, and serves that over
 * a method channel. The entry file is the only record of the setting: nothing is cached, so each
 * query reads the disk again. Paths are worked out anew on each call from the environment, and the
 * executable's path is quoted before it goes into the entry. The channel handler refers to its
 * plugin object and is taken off the messenger when that object ends.
 */
#include "launch_at_startup.h"

#include "common/common_print.h"
#include "common/errors.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "platform/method_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace marigold {

namespace {

constexpr auto kEntryName = "MARIGOLD.desktop";

QString configHome()
{
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG ignores a relative config home, so do we.
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.config");
}

// One argument of Exec: in double quotes, with ", `, $ and \ escaped; a
// literal % is doubled, since the launcher expands field codes.
QString execArgument(const QString &argument)
{
    // Two layers of escaping, in this order. With the argument /opt/a$b%c the loop gives
    // /opt/a\$b%%c, and the replacement below then doubles the backslash: /opt/a\\$b%%c.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // Inside a value, the entry format itself escapes the backslash again.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // The outer quotes go on last, so the loop does not escape them.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

XdgAutostart::XdgAutostart(QString executable) : _executable(std::move(executable)) {}

QString XdgAutostart::entryPath() const
{
    return configHome() + QStringLiteral("/autostart/") + QString::fromLatin1(kEntryName);
}

QString XdgAutostart::entryText(const QString &executable)
{
    // A single arg() call fills the text. The inserted path is not scanned again, but a second
    // arg() chained after it would treat a %1 within the path as a marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=MARIGOLD\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(executable));
}

bool XdgAutostart::isEnabled() const
{
    QFile entry(entryPath());
    // An entry that is missing or cannot be read counts as disabled.
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // Either of two whole lines switches an existing entry off, wherever it stands in the file.
    // Trimming also drops a carriage return at the line's end.
    for (const QByteArray &line : entry.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

void XdgAutostart::setEnabled(bool enabled) const
{
    const QString path = entryPath();
    try {
        if (!enabled) {
            safeDelete(path);
            return;
        }
        // A line break would end the Exec line and turn the rest of the path into a line of its
        // own. The throw lands in the catch below, before anything is written.
        if (_executable.contains(QLatin1Char('\n')) || _executable.contains(QLatin1Char('\r')))
            throw Error(QStringLiteral("the executable's path holds a line break"));
        // The autostart directory may not exist yet in a new user's configuration.
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFileAtomically(path, entryText(_executable).toUtf8());
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("launch at startup: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
}

LaunchAtStartupPlugin::LaunchAtStartupPlugin(Messenger &messenger, XdgAutostart service)
    : _messenger(messenger), _service(std::move(service))
{
    _messenger.setHandler(QString::fromLatin1(kChannel), [this](const MethodCall &call) {
        if (call.method == QLatin1String("launchAtStartupIsEnabled"))
            return MethodResult::success(_service.isEnabled());
        if (call.method != QLatin1String("launchAtStartupSetEnabled"))
            return MethodResult::notImplemented();
        // No arguments, or not a map with text keys: nothing to do.
        if (call.arguments.typeId() != QMetaType::QVariantMap)
            return MethodResult::success();
        const QVariantMap arguments = call.arguments.toMap();
        const QVariant value = arguments.value(QStringLiteral("setEnabledValue"));
        // A missing key gives an invalid variant, which fails this test too, as does a number such
        // as 1: nothing is converted to a bool.
        if (value.typeId() != QMetaType::Bool)
            return MethodResult::error(QStringLiteral("INVALID_ARGUMENTS"),
                                       QStringLiteral("setEnabledValue must be a bool"));
        _service.setEnabled(value.toBool());
        return MethodResult::success();
    });
}

LaunchAtStartupPlugin::~LaunchAtStartupPlugin()
{
    // The handler captured this, so it is replaced with an empty one before the members go.
    _messenger.setHandler(QString::fromLatin1(kChannel), {});
}

} // namespace marigold
