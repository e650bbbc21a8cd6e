#pragma once

#include "models/color_scheme.h"
#include "state/cell.h"

#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

namespace marigold {

class StateContainer;
class SystemAppearance;
struct TextScale;
enum class ThemeMode;  // models/settings_props.h
enum class Brightness; // models/view_state.h

// The text scale of the interface: the setting's factor when enabled, else
// the desktop's, kept within 0.8 to 1.4.
[[nodiscard]] double resolveTextScale(const TextScale &setting, double platformFactor);
// Light or dark: the mode's own, or the desktop's for "system".
[[nodiscard]] Brightness themeBrightness(ThemeMode mode, Brightness system);
// A top inset of more than 30 % of the screen is taken as 20.
[[nodiscard]] double effectiveTopPadding(double padding, double screenHeight);

// Holds the part of the window below it and makes the theme it sees: on every
// change of the theme settings, the desktop's brightness or accent colour, it
// builds the colour scheme and text scale once and hands them on (`built`,
// which the application passes to the UI kit's theme scope). It keeps the
// desktop's accent colour and brightness cells in step with the desktop, and
// reports its size as the view size.
class ThemeManager : public QWidget {
    Q_OBJECT
public:
    ThemeManager(StateContainer &container, SystemAppearance &appearance, QWidget *child = nullptr,
                 QWidget *parent = nullptr);
    ~ThemeManager() override;

    [[nodiscard]] const ColorScheme &scheme() const { return _scheme; }
    [[nodiscard]] double textScale() const { return _textScale; }
    [[nodiscard]] Brightness brightness() const { return _brightness; }
    [[nodiscard]] int buildCount() const { return _builds; }

Q_SIGNALS:
    void built(const marigold::ColorScheme &scheme, double textScale);
    void viewSizeChanged(QSizeF size);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    void _syncAppearance();

    StateContainer &_container;
    SystemAppearance &_appearance;
    std::vector<Subscription> _watches;
    Subscription _schemeWatch;
    std::optional<Brightness> _schemeBrightness;
    ColorScheme _scheme;
    double _textScale = 1.0;
    Brightness _brightness{};
    int _builds = 0;
};

} // namespace marigold
