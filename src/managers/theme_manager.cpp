/*
 * Feeds the desktop's accent colour and brightness into container cells, and derives the theme
 * from those cells and the theme settings. Desktop signals never build directly: they update the
 * cells, and the watches on the cells call _build. That method resolves text scale and brightness,
 * reads the matching colour scheme, and emits the result only if something differs from the last
 * build.
 */
#include "managers/theme_manager.h"

#include "common/extensions.h"
#include "models/settings_props.h"
#include "models/view_state.h"
#include "platform/system_appearance.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/theme_providers.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace marigold {

namespace {
// The desktop's text scale as it was when first asked; later changes of the
// desktop setting apply at the next start.
double defaultTextScaleFactor(const SystemAppearance &appearance)
{
    // One value for the whole process: a second manager gets it too, whatever appearance it
    // passes. A desktop that reports no factor counts as 1.0.
    static const double factor = appearance.textScaleFactor().value_or(1.0);
    return factor;
}
} // namespace

double resolveTextScale(const TextScale &setting, double platformFactor)
{
    // The limit applies to both sources: with the setting off, a desktop factor of 2.0 gives 1.4;
    // with it on at 1.2, the result is 1.2.
    return clampTextScale(setting.enable ? setting.scale : platformFactor);
}

Brightness themeBrightness(ThemeMode mode, Brightness system)
{
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    return system;
}

double effectiveTopPadding(double padding, double screenHeight)
{
    // On a screen 800 high the limit is 240: an inset of 200 is kept, one of 250 becomes 20.
    return padding > screenHeight * 0.3 ? 20.0 : padding;
}

ThemeManager::ThemeManager(StateContainer &container, SystemAppearance &appearance, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _appearance(appearance)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);

    // Runs before the watches exist, so the first build below already sees the desktop's values
    // and the cell updates trigger no builds of their own.
    _syncAppearance();
    connect(&_appearance, &SystemAppearance::accentColorChanged, this, &ThemeManager::_syncAppearance);
    connect(&_appearance, &SystemAppearance::prefersDarkChanged, this, &ThemeManager::_syncAppearance);
    _watches.push_back(_container.watch(themeSettingProvider, [this](const auto &, const auto &) { _build(); }));
    _watches.push_back(_container.watch(systemBrightnessProvider, [this](const auto &, const auto &) { _build(); }));
    _build();
}

ThemeManager::~ThemeManager() = default;

void ThemeManager::_syncAppearance()
{
    _container.update(systemAccentColorProvider, [this](quint32) { return _appearance.accentColorOrFallback(); });
    _container.update(systemBrightnessProvider, [this](Brightness) { return _appearance.brightness(); });
}

void ThemeManager::_build()
{
    const ThemeProps theme = _container.read(themeSettingProvider);
    const double scale = resolveTextScale(theme.textScale, defaultTextScaleFactor(_appearance));
    const Brightness brightness = themeBrightness(theme.themeMode, _container.read(systemBrightnessProvider));

    const Provider<ColorScheme> schemeCell =
        genColorSchemeProvider(ColorSchemeRequest{brightness, std::nullopt, false});
    // Each brightness has its own scheme cell, so the watch must move when the brightness does.
    // The optional starts empty, which makes the first build subscribe whatever the brightness is.
    if (_schemeBrightness != brightness) {
        _schemeWatch = _container.watch(schemeCell, [this](const auto &, const auto &) { _build(); });
        _schemeBrightness = brightness;
    }
    const bool dark = brightness == Brightness::dark;
    // Pure black applies in dark mode alone; in light mode the setting has no effect.
    const ColorScheme scheme = toPureBlack(_container.read(schemeCell), theme.pureBlack && dark);

    // One desktop change can arrive through several watches, and the repeats stop here. The
    // counter lets the first build through even if its values equal the members' defaults.
    if (_builds > 0 && scheme == _scheme && scale == _textScale && brightness == _brightness)
        return;
    _scheme = scheme;
    _textScale = scale;
    _brightness = brightness;
    ++_builds;
    // Emitted after the members are set, so a listener that calls scheme() or textScale() gets the
    // same values as the arguments.
    Q_EMIT built(_scheme, _textScale);
}

void ThemeManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT viewSizeChanged(QSizeF(event->size()));
}

} // namespace marigold
