#pragma once

#include <QString>

namespace marigold {

inline constexpr auto kAppName = "MARIGOLD";
[[nodiscard]] QString appVersion();
// The application's own User-Agent: "MARIGOLD/v<version> vozid-verge Platform/macos".
[[nodiscard]] QString packageUa();

} // namespace marigold
