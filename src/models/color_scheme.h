#pragma once

// The colour scheme of the interface: every colour role as a 32-bit ARGB
// value, generated from one seed colour with one of the scheme variants the
// theme settings can name, for a light or a dark appearance.

#include <QtGlobal>

#include <array>
#include <string_view>

namespace marigold {

enum class DynamicSchemeVariant; // models/settings_props.h

// clang-format off
#define MARIGOLD_COLOR_ROLES(X)                                                                                \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer)                                          \
    X(primaryFixed) X(primaryFixedDim) X(onPrimaryFixed) X(onPrimaryFixedVariant)                              \
    X(secondary) X(onSecondary) X(secondaryContainer) X(onSecondaryContainer)                                  \
    X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed) X(onSecondaryFixedVariant)                      \
    X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer)                                      \
    X(tertiaryFixed) X(tertiaryFixedDim) X(onTertiaryFixed) X(onTertiaryFixedVariant)                          \
    X(error) X(onError) X(errorContainer) X(onErrorContainer)                                                  \
    X(surface) X(onSurface) X(surfaceDim) X(surfaceBright)                                                     \
    X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer)                                       \
    X(surfaceContainerHigh) X(surfaceContainerHighest) X(onSurfaceVariant)                                     \
    X(outline) X(outlineVariant) X(shadow) X(scrim)                                                            \
    X(inverseSurface) X(onInverseSurface) X(inversePrimary) X(surfaceTint)
// clang-format on

struct ColorScheme {
    bool dark = false;
#define MARIGOLD_ROLE_FIELD(name) quint32 name = 0xFF000000u;
    MARIGOLD_COLOR_ROLES(MARIGOLD_ROLE_FIELD)
#undef MARIGOLD_ROLE_FIELD

    bool operator==(const ColorScheme &) const = default;

    struct Role {
        std::string_view name;
        quint32 ColorScheme::*member;
    };
#define MARIGOLD_ROLE_COUNT(name) +1
    static constexpr std::size_t kRoleCount = 0 MARIGOLD_COLOR_ROLES(MARIGOLD_ROLE_COUNT);
#undef MARIGOLD_ROLE_COUNT
    // Every role by name, in declaration order.
    [[nodiscard]] static const std::array<Role, kRoleCount> &roles();
};

// The scheme for a seed (its alpha is ignored) at standard contrast.
[[nodiscard]] ColorScheme generateColorScheme(quint32 seed, DynamicSchemeVariant variant, bool dark);

// With `enabled`, a black surface and a slightly darker surface container
// (HSL lightness lowered by 0.05); otherwise the scheme as it is.
[[nodiscard]] ColorScheme toPureBlack(ColorScheme scheme, bool enabled);

} // namespace marigold
