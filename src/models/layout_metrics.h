#pragma once

// Sizes that decide the window's layout, in logical pixels.

namespace marigold {

// Widths up to these are the mobile and the laptop layouts; wider is desktop.
inline constexpr double kMobileMaxWidth = 600;
inline constexpr double kLaptopMaxWidth = 840;
inline constexpr double kToolbarHeight = 56;
// The window's own title bar in the narrow layout; follows the text scale.
inline constexpr double kHeaderHeight = 28;

} // namespace marigold
