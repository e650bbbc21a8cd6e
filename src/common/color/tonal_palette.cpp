/*
 * Solves the colours of one hue and chroma at any tone, and lifts dark yellow-greens to tone 70.
 */
#include "common/color/tonal_palette.h"

namespace marigold::color {

TonalPalette TonalPalette::fromArgb(Argb argb)
{
    const Hct hct = Hct::fromArgb(argb);
    return {hct.hue(), hct.chroma()};
}

Argb TonalPalette::tone(double tone) const
{
    if (auto it = _cache.find(tone); it != _cache.end())
        return it->second;
    const Argb argb = solveToArgb(_hue, _chroma, tone);
    _cache.emplace(tone, argb);
    return argb;
}

bool isDisliked(const Hct &hct)
{
    // The limits are tested on rounded values, so a hue of 89.6 counts as 90 and falls inside.
    const double hue = roundHalfUp(hct.hue());
    const bool hueMatches = hue >= 90.0 && hue <= 111.0;
    return hueMatches && roundHalfUp(hct.chroma()) > 16.0 && roundHalfUp(hct.tone()) < 65.0;
}

Hct fixIfDisliked(const Hct &hct)
{
    return isDisliked(hct) ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

} // namespace marigold::color
