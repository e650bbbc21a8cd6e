#pragma once

// The design tokens: one value built from the colour scheme and the text
// scale, read by every widget. Widgets take colours, text styles, radii,
// spacings and durations from here and hold none of their own.

#include "models/color_scheme.h"

#include <QColor>
#include <QFont>

#include <chrono>
#include <functional>
#include <memory>

namespace marigold {

struct TextStyle {
    QFont font;            // pixel size already scaled by the text scale
    double lineHeight = 0; // pixels, scaled
    QColor color;

    bool operator==(const TextStyle &) const = default;
};

// clang-format off
#define MARIGOLD_TEXT_STYLES(X)                                                                                \
    X(displayLarge) X(displayMedium) X(displaySmall) X(headlineLarge) X(headlineMedium) X(headlineSmall)       \
    X(titleLarge) X(titleMedium) X(titleSmall) X(bodyLarge) X(bodyMedium) X(bodySmall)                         \
    X(labelLarge) X(labelMedium) X(labelSmall)
// clang-format on

struct TextTheme {
#define MARIGOLD_TEXT_FIELD(name) TextStyle name;
    MARIGOLD_TEXT_STYLES(MARIGOLD_TEXT_FIELD)
#undef MARIGOLD_TEXT_FIELD
    bool operator==(const TextTheme &) const = default;
};

// The scheme's roles as colours to paint with.
struct SchemeColors {
#define MARIGOLD_COLOR_FIELD(name) QColor name;
    MARIGOLD_COLOR_ROLES(MARIGOLD_COLOR_FIELD)
#undef MARIGOLD_COLOR_FIELD
    bool operator==(const SchemeColors &) const = default;
};

struct Radii {
    double extraSmall = 4;
    double small = 8;
    double medium = 12;
    double large = 16;
    double extraLarge = 28;
    // Floating action buttons: a rounded superellipse.
    double floatingButton = 16;
    bool operator==(const Radii &) const = default;
};

struct Spacing {
    double extraSmall = 4;
    double small = 8;
    double medium = 12;
    double large = 16;
    double extraLarge = 24;
    double huge = 32;
    bool operator==(const Spacing &) const = default;
};

// Before the global animation factor (see animation.h).
struct Durations {
    std::chrono::milliseconds exit{75};        // dialogs leaving
    std::chrono::milliseconds enter{150};      // dialogs arriving
    std::chrono::milliseconds toggle{200};     // small state changes: an arrow turning, a press
    std::chrono::milliseconds transition{300}; // content swapping: fades, scales, page changes
    bool operator==(const Durations &) const = default;
};

struct ButtonMetrics {
    double paddingHorizontal = 0;
    double paddingVertical = 0;
    double minHeight = 0;
    double iconSize = 0;
    // Without it the button keeps a 48 pixel tap target around itself.
    bool shrinkTapTarget = false;
    bool operator==(const ButtonMetrics &) const = default;
};

struct ButtonThemes {
    ButtonMetrics filled;
    ButtonMetrics icon;
    // The compact forms used in app bars.
    ButtonMetrics minFilled;
    ButtonMetrics minIcon;
    bool operator==(const ButtonThemes &) const = default;
};

struct ScrollBarTokens {
    double thickness = 6;
    double radius = 6;
    QColor thumb;
    QColor thumbActive;
    bool operator==(const ScrollBarTokens &) const = default;
};

struct Theme {
    ColorScheme scheme;
    SchemeColors colors;
    bool dark = false;
    double textScale = 1.0;
    TextTheme text;
    Radii radii;
    Spacing spacing;
    Durations durations;
    ButtonThemes buttons;
    ScrollBarTokens scrollBar;
    // Blur radius behind common dialogs.
    double backdropBlur = 5;

    bool operator==(const Theme &) const = default;

    // The tokens for a scheme and a text scale (not clamped here).
    [[nodiscard]] static Theme build(const ColorScheme &scheme, double textScale);
};

// A text style a widget keeps: made from the tokens of the moment each time
// it is read (resolveStyle), so the widget follows a light/dark switch or a
// new text scale; a copied TextStyle keeps the colours and size of its day.
using ThemedTextStyle = std::function<TextStyle(const Theme &)>;
// The theme's style `role`, in the scheme colour `color` when one is named.
[[nodiscard]] ThemedTextStyle themedStyle(TextStyle TextTheme::*role, QColor SchemeColors::*color = nullptr);

[[nodiscard]] inline QColor colorOf(quint32 argb)
{
    return QColor::fromRgba(argb);
}

} // namespace marigold
