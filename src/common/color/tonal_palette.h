#pragma once

#include "common/color/hct.h"

#include <map>

namespace marigold::color {

// All tones of one hue and chroma; each tone is solved once and kept.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : _hue(hue), _chroma(chroma) {}
    [[nodiscard]] static TonalPalette fromArgb(Argb argb);

    [[nodiscard]] double hue() const { return _hue; }
    [[nodiscard]] double chroma() const { return _chroma; }
    [[nodiscard]] Argb tone(double tone) const;
    [[nodiscard]] Hct hct(double tone) const { return Hct::fromArgb(this->tone(tone)); }

private:
    double _hue = 0;
    double _chroma = 0;
    mutable std::map<double, Argb> _cache;
};

// Dark yellow-greens read as bile or mould; such a colour is lifted to a
// lighter tone of the same hue and chroma.
[[nodiscard]] bool isDisliked(const Hct &hct);
[[nodiscard]] Hct fixIfDisliked(const Hct &hct);

} // namespace marigold::color
