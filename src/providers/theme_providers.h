#pragma once

#include "models/color_scheme.h"
#include "models/view_state.h"
#include "state/container.h"

#include <optional>

namespace marigold {

// The desktop's accent colour as last read (the fallback until then).
extern const Provider<quint32> systemAccentColorProvider;

// Which scheme to make: for a brightness, from a given colour or the settings.
struct ColorSchemeRequest {
    Brightness brightness = Brightness::light;
    std::optional<quint32> color;
    // Skips the stored primary colour and follows the desktop.
    bool ignoreConfig = false;

    bool operator==(const ColorSchemeRequest &) const = default;
};

// The seed of a scheme: the requested colour, else the stored primary colour
// unless ignored, else the desktop's accent colour.
[[nodiscard]] quint32 colorSchemeSeed(const ColorSchemeRequest &request, std::optional<qint64> primaryColor,
                                      quint32 accentColor);

// One cell per request, with the settings' scheme variant; it changes only
// when its scheme does.
extern const Family<ColorScheme, ColorSchemeRequest> genColorSchemeProvider;

} // namespace marigold
