/*
 * Holds the version in one place, so that the package information and the User-Agent report the
 * same one.
 */
#include "common/app_info.h"

namespace marigold {

QString appVersion()
{
    return QStringLiteral("0.1.0");
}

PackageInfo packageInfoOfThisBuild()
{
    return {QString::fromLatin1(kAppName), appVersion(), QString()};
}

QString packageUa()
{
    return QStringLiteral("%1/v%2 vozid-verge Platform/macos").arg(QString::fromLatin1(kAppName), appVersion());
}

} // namespace marigold
