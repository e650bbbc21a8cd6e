#pragma once

#include "common/color/hct.h"

#include <vector>

namespace marigold::color {

// Warm and cool relations between the hues of one chroma and tone: a colour's
// complement is the hue of opposite relative warmth, and analogous colours
// are spaced by equal steps of warmth rather than of hue.
class ColorTemperature {
public:
    explicit ColorTemperature(const Hct &input);

    // Warmth on an open scale; about -0.5 for cool blues, above 1 for warm reds.
    [[nodiscard]] static double rawTemperature(const Hct &color);

    [[nodiscard]] Hct complement() const;
    // `count` colours around the input (which sits in the middle), picked from
    // `divisions` equal warmth steps around the hue circle.
    [[nodiscard]] std::vector<Hct> analogous(int count = 5, int divisions = 12) const;
    // 0 for the coldest hue of the input's chroma and tone, 1 for the warmest.
    [[nodiscard]] double relativeTemperature(const Hct &color) const;

private:
    struct Entry {
        Hct hct;
        double temperature = 0;
    };

    Hct _input;
    double _inputTemperature = 0;
    std::vector<Entry> _byHue; // whole degrees 0..360
    Entry _coldest;
    Entry _warmest;
};

} // namespace marigold::color
