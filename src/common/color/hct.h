#pragma once

// The HCT colour space: hue and chroma from the CAM16 appearance model, tone
// from CIE L*. Colours in and out are 32-bit ARGB values; alpha is ignored on
// the way in and opaque on the way out.

#include <array>
#include <cstdint>

namespace marigold::color {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

[[nodiscard]] constexpr Argb argbFromRgb(int red, int green, int blue)
{
    return 0xFF000000u | (Argb(red & 0xFF) << 16) | (Argb(green & 0xFF) << 8) | Argb(blue & 0xFF);
}
[[nodiscard]] constexpr int redOf(Argb argb)
{
    return int((argb >> 16) & 0xFF);
}
[[nodiscard]] constexpr int greenOf(Argb argb)
{
    return int((argb >> 8) & 0xFF);
}
[[nodiscard]] constexpr int blueOf(Argb argb)
{
    return int(argb & 0xFF);
}

// Rounds halves up, towards positive infinity.
[[nodiscard]] double roundHalfUp(double value);
[[nodiscard]] double sanitizeDegrees(double degrees);
[[nodiscard]] int sanitizeDegrees(int degrees);

// sRGB transfer: an 8-bit channel to linear light in 0..100 and back.
[[nodiscard]] double linearized(int channel);
[[nodiscard]] int delinearized(double linear);
// The same without rounding, on the 0..255 scale.
[[nodiscard]] double trueDelinearized(double linear);

[[nodiscard]] Vec3 xyzFromArgb(Argb argb);
[[nodiscard]] Vec3 labFromArgb(Argb argb);
[[nodiscard]] double yFromLstar(double lstar);
[[nodiscard]] double lstarFromY(double y);
[[nodiscard]] double lstarFromArgb(Argb argb);
[[nodiscard]] Argb argbFromLstar(double lstar);
[[nodiscard]] Argb argbFromLinrgb(const Vec3 &linrgb);

// CAM16 under the viewing conditions every colour here is judged in: D65
// white, an average surround, a mid-grey background.
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    Vec3 rgbD{};
    double fl = 0;
    double fLRoot = 0;
    double z = 0;

    [[nodiscard]] static const ViewingConditions &standard();
};

struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;

    [[nodiscard]] static Cam16 fromArgb(Argb argb);
};

class Hct {
public:
    Hct() = default;
    [[nodiscard]] static Hct fromArgb(Argb argb);
    // The sRGB colour nearest to the request: tone and hue are kept, chroma
    // is lowered to what the gamut allows.
    [[nodiscard]] static Hct from(double hue, double chroma, double tone);

    [[nodiscard]] double hue() const { return _hue; }
    [[nodiscard]] double chroma() const { return _chroma; }
    [[nodiscard]] double tone() const { return _tone; }
    [[nodiscard]] Argb toArgb() const { return _argb; }

    bool operator==(const Hct &) const = default;

private:
    explicit Hct(Argb argb);

    double _hue = 0;
    double _chroma = 0;
    double _tone = 0;
    Argb _argb = 0xFF000000u;
};

// The ARGB colour for a hue, chroma and tone (the work behind Hct::from).
[[nodiscard]] Argb solveToArgb(double hue, double chroma, double tone);

} // namespace marigold::color
