/*
 * Holds the one current theme for all widgets and turns it into what Qt needs. A build passes
 * through publish: tokens are made from a colour scheme and a text scale, the theme pieces and the
 * measure are made from those tokens, the palette and font go to the application, and changed is
 * emitted. The free functions read the current build on every call, so they keep no state of their
 * own. The follow functions tie a widget to changed, so it picks up the next build by itself.
 */
#include "widgets/theme/theme_scope.h"

#include <QWidget>

#include "common/extensions.h"
#include "models/settings_props.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace marigold {

namespace {
// The seed and variant of a fresh installation, in light.
ColorScheme defaultScheme()
{
    return generateColorScheme(quint32(kDefaultPrimaryColor), ThemeProps{}.schemeVariant, false);
}
} // namespace

ThemeScope::ThemeScope()
{
    // No palette is set and nothing is emitted here; the first publish does both.
    auto theme = std::make_shared<const Theme>(Theme::build(defaultScheme(), 1.0));
    _theme = std::make_shared<const CommonTheme>(theme, 1.0);
    _measure = Measure::of(theme);
}

ThemeScope &ThemeScope::instance()
{
    // Lives to the end of the process; widgets may still ask while it closes.
    static auto *scope = new ThemeScope();
    return *scope;
}

// A reference taken from theme() before this call dies with the old object unless someone holds
// its themePtr().
void ThemeScope::publish(const ColorScheme &scheme, double textScale)
{
    // The clamped scale goes to both the tokens and the theme pieces, so fonts and the sizes from
    // ap() agree.
    const double scale = clampTextScale(textScale);
    auto theme = std::make_shared<const Theme>(Theme::build(scheme, scale));
    _theme = std::make_shared<const CommonTheme>(theme, scale);
    _measure = Measure::of(theme);
    // Palette and font belong to QApplication; under a plain QCoreApplication, or with no
    // application at all, the cast gives null and both are skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(paletteOf(*theme));
        QApplication::setFont(theme->text.bodyMedium.font);
    }
    // Comes last because the slots read tokens() again and must find the new build.
    Q_EMIT changed();
}

double ap(double value)
{
    return ap(value, currentTheme().textScale());
}

double mAp(double value)
{
    return mAp(value, currentTheme().textScale());
}

double getWidgetHeight(int rows)
{
    return getWidgetHeight(rows, currentTheme().textScale());
}

TextStyle resolveStyle(const ThemedTextStyle &style)
{
    TextStyle resolved = style ? style(tokens()) : tokens().text.bodyMedium;
    if (!resolved.color.isValid())
        resolved.color = tokens().colors.onSurface;
    return resolved;
}

void followThemeChanges(QWidget *widget)
{
    // The widget is also the connection's context, so Qt drops the connection when it is destroyed
    // and the captured pointer is not used afterwards.
    QObject::connect(&ThemeScope::instance(), &ThemeScope::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

void followTextStyle(QLabel *label, ThemedTextStyle style)
{
    auto apply = [label, style = std::move(style)] {
        // Resolved anew on each run; a style resolved once outside would keep the old build's
        // colours.
        const TextStyle resolved = resolveStyle(style);
        label->setFont(resolved.font);
        // Starts from the label's own palette so that its other roles stay as they are.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, resolved.color);
        palette.setColor(QPalette::Text, resolved.color);
        label->setPalette(palette);
    };
    apply();
    QObject::connect(&ThemeScope::instance(), &ThemeScope::changed, label, apply);
}

QPalette paletteOf(const Theme &theme)
{
    const SchemeColors &c = theme.colors;
    QPalette p;
    auto both = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    };
    both(QPalette::Window, c.surface);
    both(QPalette::WindowText, c.onSurface);
    both(QPalette::Base, c.surfaceContainerLowest);
    both(QPalette::AlternateBase, c.surfaceContainerLow);
    both(QPalette::Text, c.onSurface);
    both(QPalette::PlaceholderText, c.onSurfaceVariant);
    both(QPalette::Button, c.surfaceContainerHigh);
    both(QPalette::ButtonText, c.onSurface);
    both(QPalette::BrightText, c.error);
    both(QPalette::Highlight, c.primary);
    both(QPalette::HighlightedText, c.onPrimary);
    both(QPalette::Link, c.primary);
    both(QPalette::LinkVisited, c.tertiary);
    both(QPalette::ToolTipBase, c.inverseSurface);
    both(QPalette::ToolTipText, c.onInverseSurface);
    both(QPalette::Light, c.surfaceBright);
    both(QPalette::Midlight, c.surfaceContainerHighest);
    both(QPalette::Mid, c.outlineVariant);
    both(QPalette::Dark, c.outline);
    both(QPalette::Shadow, c.shadow);
    // Disabled content: the scheme's on-surface at 38 %, containers at 12 %.
    const QColor disabledText = opacity38(c.onSurface);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText,
                      QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // Copies what both() stored above, so it has to follow those calls.
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::ToolTipBase})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    p.setColor(QPalette::Disabled, QPalette::Button, opacity12(c.onSurface));
    p.setColor(QPalette::Disabled, QPalette::Highlight, opacity12(c.onSurface));
    return p;
}

} // namespace marigold
