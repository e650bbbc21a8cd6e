#include "common/app_info.h"

namespace marigold {

QString appVersion()
{
    return QStringLiteral("0.1.0");
}

QString packageUa()
{
    return QStringLiteral("%1/v%2 vozid-verge Platform/macos").arg(QString::fromLatin1(kAppName), appVersion());
}

} // namespace marigold
