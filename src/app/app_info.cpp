/*
 * Returns the program's version from a literal built into it.
 */
#include "app/app_info.h"

namespace marigold {

QString appVersion()
{
    return QStringLiteral("0.1.0");
}

} // namespace marigold
