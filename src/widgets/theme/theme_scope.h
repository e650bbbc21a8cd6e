#pragma once

#include "widgets/theme/common_theme.h"
#include "widgets/theme/measure.h"

#include <QObject>

#include <memory>
#include <optional>

class QLabel;
class QPalette;
class QWidget;

namespace marigold {

// The theme and measure of the current build, which every widget reads.
// Each build replaces both as a whole (their caches go with them); widgets
// repaint on `changed`. Until the first build the default light theme holds.
class ThemeScope : public QObject {
    Q_OBJECT
public:
    static ThemeScope &instance();

    // Makes the tokens, the measure and the theme pieces of one build and
    // hands the application's palette and font to Qt's own widgets.
    void publish(const ColorScheme &scheme, double textScale);

    [[nodiscard]] const CommonTheme &theme() const { return *_theme; }
    [[nodiscard]] const Measure &measure() const { return *_measure; }
    [[nodiscard]] std::shared_ptr<const CommonTheme> themePtr() const { return _theme; }
    [[nodiscard]] std::shared_ptr<const Measure> measurePtr() const { return _measure; }

Q_SIGNALS:
    void changed();

private:
    ThemeScope();

    std::shared_ptr<const CommonTheme> _theme;
    std::shared_ptr<const Measure> _measure;
};

[[nodiscard]] inline const CommonTheme &currentTheme()
{
    return ThemeScope::instance().theme();
}
[[nodiscard]] inline const Measure &currentMeasure()
{
    return ThemeScope::instance().measure();
}
// The design tokens of the current build.
[[nodiscard]] inline const Theme &tokens()
{
    return currentTheme().context();
}

// Sizes scaled by the current text scale; mAp never grows.
[[nodiscard]] double ap(double value);
[[nodiscard]] double mAp(double value);
[[nodiscard]] double getWidgetHeight(int rows);

// The style made from the current tokens; body medium when empty. A style
// without a colour takes onSurface.
[[nodiscard]] TextStyle resolveStyle(const ThemedTextStyle &style);

// Lays the widget out and repaints it whenever the theme changes.
void followThemeChanges(QWidget *widget);
// Gives a Qt label the style's font and text colour, now and again after
// every theme change.
void followTextStyle(QLabel *label, ThemedTextStyle style);

// Qt's own widgets (fields, scroll areas, menus) in the scheme's colours.
[[nodiscard]] QPalette paletteOf(const Theme &theme);

} // namespace marigold
