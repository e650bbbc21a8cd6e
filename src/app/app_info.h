/*
 * Declares the program's name and the function giving its version.
 */
#pragma once

#include <QString>

namespace marigold {

inline constexpr auto kAppName = "MARIGOLD";
[[nodiscard]] QString appVersion();

} // namespace marigold
