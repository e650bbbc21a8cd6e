/*
 * Redirects the XDG data, config and cache variables into a temporary directory for the object's
 * lifetime, then puts the old values back. The environment belongs to the whole process, so nested
 * objects must end in reverse order.
 */
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace marigold::test {

// The old values are saved in the initialisers, before the body overwrites them.
TempHome::TempHome()
    : _oldData(qgetenv("XDG_DATA_HOME"))
    , _oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , _oldCache(qgetenv("XDG_CACHE_HOME"))
{
    QDir root(_dir.path());
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("cache"));
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
}

static void restore(const char *name, const QByteArray &value)
{
    // qgetenv gives an empty value for an unset variable too, so both cases end as unset.
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}

TempHome::~TempHome()
{
    restore("XDG_DATA_HOME", _oldData);
    restore("XDG_CONFIG_HOME", _oldConfig);
    restore("XDG_CACHE_HOME", _oldCache);
}

QString TempHome::dataPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace marigold::test
