/*
 * Builds the complete token set from a colour scheme and a text scale. Theme::build converts the
 * colours first, then derives the text styles, button metrics and scroll bar colours from them and
 * from the scale; radii, spacings and durations keep the defaults of their structs. themedStyle
 * does not read a theme itself but returns a function that picks a style out of whichever theme it
 * is given later.
 */
#include "widgets/theme/theme.h"

#include "common/extensions.h"

#include <QGuiApplication>

#include <cmath>

namespace marigold {

namespace {

// Sizes in pixels at a text scale of 1.
struct TypeSpec {
    double size;
    double lineHeight;
    QFont::Weight weight;
    double letterSpacing;
};

TextStyle makeStyle(const TypeSpec &spec, double scale, const QColor &color)
{
    // Starting from the application's font keeps its family and sets only size, weight and
    // spacing.
    QFont font = QGuiApplication::font();
    // Pixel sizes are whole and must be above 0, hence the rounding and the floor of 1. At scale
    // 1.4 a size of 14 becomes 19.6 and so 20, while its line height of 20 becomes 28 without
    // rounding.
    font.setPixelSize(std::max(1, int(std::lround(spec.size * scale))));
    font.setWeight(spec.weight);
    // The letter spacing stays in unscaled pixels at every text scale.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return {font, spec.lineHeight * scale, color};
}

TextTheme makeTextTheme(double scale, const QColor &color)
{
    constexpr auto regular = QFont::Normal;
    constexpr auto medium = QFont::Medium;
    TextTheme t;
    t.displayLarge = makeStyle({57, 64, regular, -0.25}, scale, color);
    t.displayMedium = makeStyle({45, 52, regular, 0}, scale, color);
    t.displaySmall = makeStyle({36, 44, regular, 0}, scale, color);
    t.headlineLarge = makeStyle({32, 40, regular, 0}, scale, color);
    t.headlineMedium = makeStyle({28, 36, regular, 0}, scale, color);
    t.headlineSmall = makeStyle({24, 32, regular, 0}, scale, color);
    t.titleLarge = makeStyle({22, 28, regular, 0}, scale, color);
    t.titleMedium = makeStyle({16, 24, medium, 0.15}, scale, color);
    t.titleSmall = makeStyle({14, 20, medium, 0.1}, scale, color);
    t.bodyLarge = makeStyle({16, 24, regular, 0.5}, scale, color);
    t.bodyMedium = makeStyle({14, 20, regular, 0.25}, scale, color);
    t.bodySmall = makeStyle({12, 16, regular, 0.4}, scale, color);
    t.labelLarge = makeStyle({14, 20, medium, 0.1}, scale, color);
    t.labelMedium = makeStyle({12, 16, medium, 0.5}, scale, color);
    t.labelSmall = makeStyle({11, 16, medium, 0.5}, scale, color);
    return t;
}

SchemeColors colorsOf(const ColorScheme &scheme)
{
    SchemeColors c;
// Expands to one assignment per role, so each role in the list must exist under the same name in
// both structs.
#define MARIGOLD_COPY_COLOR(name) c.name = colorOf(scheme.name);
    MARIGOLD_COLOR_ROLES(MARIGOLD_COPY_COLOR)
#undef MARIGOLD_COPY_COLOR
    return c;
}

} // namespace

Theme Theme::build(const ColorScheme &scheme, double textScale)
{
    Theme t;
    t.scheme = scheme;
    // Has to come before the text and scroll bar tokens, which take their colours from t.colors.
    t.colors = colorsOf(scheme);
    t.dark = scheme.dark;
    t.textScale = textScale;
    t.text = makeTextTheme(textScale, t.colors.onSurface);

    // Compact density takes 8 pixels off a button's height.
    t.buttons.filled = {24, 0, 40, ap(18, textScale), false};
    // The values go by position: side padding, vertical padding, least height, icon size, shrunk
    // tap target. The compact height is 40 - 8 = 32. Only the icon size goes through the text
    // scale; paddings and heights stay fixed.
    t.buttons.minFilled = {8, 0, 32, ap(18, textScale), true};
    t.buttons.icon = {8, 8, 40, ap(24, textScale), false};
    t.buttons.minIcon = {4, 8, 32, ap(20, textScale), true};

    t.scrollBar.thumb = opacity50(t.colors.onSurfaceVariant);
    t.scrollBar.thumbActive = opacity80(t.colors.onSurfaceVariant);
    return t;
}

ThemedTextStyle themedStyle(TextStyle TextTheme::*role, QColor SchemeColors::*color)
{
    // Captures just the two member pointers and no theme, so the function may outlive any theme it
    // is called with.
    return [role, color](const Theme &theme) {
        TextStyle style = theme.text.*role;
        // Without a colour the style keeps the one it has in the theme, which build sets to
        // onSurface.
        if (color)
            style.color = theme.colors.*color;
        return style;
    };
}

} // namespace marigold
