#pragma once

#include <QString>

namespace marigold {

inline constexpr auto kAppName = "MARIGOLD";
[[nodiscard]] QString appVersion();

// What the application says about itself: name, version, build number (empty
// when the version carries none).
struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;

    bool operator==(const PackageInfo &) const = default;
};

[[nodiscard]] PackageInfo packageInfoOfThisBuild();

// The application's own User-Agent: "MARIGOLD/v<version> vozid-verge Platform/macos".
[[nodiscard]] QString packageUa();

} // namespace marigold
