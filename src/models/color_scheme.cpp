/*
 * Derives a colour scheme from one seed colour. `generateColorScheme` turns the seed and variant
 * into six tonal palettes, asks a `ToneSolver` for the tone of each role and takes the colour at
 * that tone from the role's palette. The rules from `ruleOf` supply a starting tone, the surface
 * to contrast with and sometimes a partner role; the solver moves the tone where these demand it
 * and stores the result, since roles depend on each other. `toPureBlack` is a separate step
 * applied to a finished scheme.
 */
#include "models/color_scheme.h"

#include "common/color/temperature.h"
#include "common/extensions.h"
#include "common/color/tonal_palette.h"
#include "models/settings_props.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace marigold {

namespace {

// ---- contrast between tones (WCAG ratios of relative luminance) ----

double ratioOfYs(double y1, double y2)
{
    // Luminance runs from 0 to 100 here, so the 0.05 of the WCAG formula becomes 5: white on black
    // gives (100 + 5) / (0 + 5) = 21. The order of the arguments does not matter, and equal values
    // give 1.
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double toneA, double toneB)
{
    // Tones outside 0 to 100 count as black or white.
    return ratioOfYs(color::yFromLstar(std::clamp(toneA, 0.0, 100.0)), color::yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

// The tone that has the ratio against `tone`, lighter or darker; -1 when none exists.
double lighterTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = color::yFromLstar(tone);
    // The ratio formula solved for the lighter luminance. For tone 0 and ratio 4.5 this is 4.5 * 5
    // - 5 = 17.5, a tone of about 48.9, returned as 49.3 after the margin below.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    // Tolerates a shortfall of up to 0.04 from rounding. A luminance that is too high shows up as
    // a tone above 100 in the last check instead: tone 90 with ratio 4.5 would need about 361, so
    // there is no answer.
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    // A little extra: the tone is rounded to 8-bit colour later.
    const double answer = color::lstarFromY(lightY) + 0.4;
    return answer < 0.0 || answer > 100.0 ? -1.0 : answer;
}

double darkerTone(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = color::yFromLstar(tone);
    // The same formula solved for the darker luminance. It can fall below 0: tone 40 has luminance
    // 11.25, and 16.25 / 4.5 - 5 is about -1.4, so nothing is dark enough for ratio 4.5.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    // The margin is subtracted here, because moving away from the lighter tone means going down.
    const double answer = color::lstarFromY(darkY) - 0.4;
    return answer < 0.0 || answer > 100.0 ? -1.0 : answer;
}

double lighterOrWhite(double tone, double ratio)
{
    // White stands in when no tone reaches the ratio, so a caller that depends on the ratio has to
    // measure it again.
    const double t = lighterTone(tone, ratio);
    return t < 0.0 ? 100.0 : t;
}

double darkerOrBlack(double tone, double ratio)
{
    const double t = darkerTone(tone, ratio);
    return t < 0.0 ? 0.0 : t;
}

// Mid tones look better with light text on them than the ratio alone says.
bool prefersLightForeground(double tone)
{
    // The tone is rounded first: 59.4 still counts as a mid tone, while 59.5 becomes 60 and does
    // not.
    return color::roundHalfUp(tone) < 60.0;
}

// A tone for text or icons on `backgroundTone` with at least `ratio`, or the closest to it.
double foregroundTone(double backgroundTone, double ratio)
{
    // Example with background 90 and ratio 4.5: the lighter side falls back to white, which
    // reaches only about 1.3, while the darker side finds tone 42.5, so the darker one is
    // returned.
    const double lighter = lighterOrWhite(backgroundTone, ratio);
    const double darker = darkerOrBlack(backgroundTone, ratio);
    const double lighterRatio = ratioOfTones(lighter, backgroundTone);
    const double darkerRatio = ratioOfTones(darker, backgroundTone);
    if (prefersLightForeground(backgroundTone)) {
        // When both sides miss the ratio by nearly the same amount, the light tone wins for these
        // backgrounds even if the dark one is slightly better.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// ---- the scheme's inputs ----

enum class Pal { primary, secondary, tertiary, neutral, neutralVariant, error };

// What the tone rules may look at. It is filled once by `makeInputs` and only read afterwards.
struct Inputs {
    color::Hct source;
    DynamicSchemeVariant variant{};
    bool dark = false;
    // Indexed by the value of `Pal`, so the size has to follow the number of its enumerators.
    color::TonalPalette palettes[6];

    [[nodiscard]] const color::TonalPalette &palette(Pal p) const { return palettes[int(p)]; }
    // For these two variants the container tones are worked out from the seed or its palettes
    // instead of being constants.
    [[nodiscard]] bool fidelity() const
    {
        return variant == DynamicSchemeVariant::fidelity || variant == DynamicSchemeVariant::content;
    }
    [[nodiscard]] bool monochrome() const { return variant == DynamicSchemeVariant::monochrome; }
    // The light value comes first: `pick(90, 30)` is 90 in a light scheme and 30 in a dark one.
    [[nodiscard]] double pick(double light, double darkTone) const { return dark ? darkTone : light; }
};

using HueSteps = std::array<double, 9>;
// Nine bounds enclose eight ranges. Entry i of a rotation list belongs to the range between bounds
// i and i + 1, so the lists must keep the order of these bounds.
constexpr HueSteps kVibrantHues{0, 41, 61, 101, 131, 181, 251, 301, 360};
constexpr HueSteps kExpressiveHues{0, 21, 51, 121, 151, 191, 271, 321, 360};

// The hue turned by the rotation of the hue range the source falls in.
double rotatedHue(double sourceHue, const HueSteps &hues, const HueSteps &rotations)
{
    // A vibrant seed of hue 200 lies between 181 and 251, the range with index 5; its secondary
    // rotation is 18, which gives hue 218.
    for (std::size_t i = 0; i + 1 < hues.size(); ++i) {
        if (hues[i] < sourceHue && sourceHue < hues[i + 1])
            return color::sanitizeDegrees(sourceHue + rotations[i]);
    }
    // Reached for a hue that lies exactly on a bound, as both comparisons are strict; it stays as
    // it is.
    return sourceHue;
}

// Each palette is a pair of hue and chroma, and the variant decides how both follow from the seed.
// The error palette is the exception: it is the same for every seed and variant. `dark` is only
// stored here, since it affects tones and not palettes.
Inputs makeInputs(color::Argb seed, DynamicSchemeVariant variant, bool dark)
{
    Inputs in;
    in.source = color::Hct::fromArgb(seed);
    in.variant = variant;
    in.dark = dark;
    const double hue = in.source.hue();
    const double chroma = in.source.chroma();
    auto set = [&](Pal p, color::TonalPalette palette) { in.palettes[int(p)] = std::move(palette); };
    switch (variant) {
    case DynamicSchemeVariant::tonalSpot:
        set(Pal::primary, {hue, 36});
        set(Pal::secondary, {hue, 16});
        set(Pal::tertiary, {color::sanitizeDegrees(hue + 60.0), 24});
        set(Pal::neutral, {hue, 6});
        set(Pal::neutralVariant, {hue, 8});
        break;
    // The secondary chroma drops by 32 or by half, whichever leaves more: 48 becomes 24 and 80
    // becomes 48, with the switch at 64. The halving keeps weakly coloured seeds from reaching
    // zero or less.
    case DynamicSchemeVariant::fidelity:
    case DynamicSchemeVariant::content: {
        set(Pal::primary, {hue, chroma});
        set(Pal::secondary, {hue, std::max(chroma - 32.0, chroma * 0.5)});
        const color::ColorTemperature temperature(in.source);
        // The two variants differ only in this colour: `fidelity` takes the complement, `content`
        // the last of three analogous colours.
        const color::Hct tertiary =
            variant == DynamicSchemeVariant::fidelity ? temperature.complement() : temperature.analogous(3, 6)[2];
        set(Pal::tertiary, color::TonalPalette::fromArgb(fixIfDisliked(tertiary).toArgb()));
        set(Pal::neutral, {hue, chroma / 8.0});
        set(Pal::neutralVariant, {hue, chroma / 8.0 + 4.0});
        break;
    }
    // Chroma 0 makes these five palettes pure greys whatever the hue, so only the error palette
    // keeps its colour.
    case DynamicSchemeVariant::monochrome:
        for (Pal p : {Pal::primary, Pal::secondary, Pal::tertiary, Pal::neutral, Pal::neutralVariant})
            set(p, {hue, 0});
        break;
    case DynamicSchemeVariant::neutral:
        set(Pal::primary, {hue, 12});
        set(Pal::secondary, {hue, 8});
        set(Pal::tertiary, {hue, 16});
        set(Pal::neutral, {hue, 2});
        set(Pal::neutralVariant, {hue, 2});
        break;
    // Chroma 200 is more than a displayable colour can have, so each tone of the primary palette
    // comes out as colourful as it can be.
    case DynamicSchemeVariant::vibrant:
        set(Pal::primary, {hue, 200});
        set(Pal::secondary, {rotatedHue(hue, kVibrantHues, {18, 15, 10, 12, 15, 18, 15, 12, 12}), 24});
        set(Pal::tertiary, {rotatedHue(hue, kVibrantHues, {35, 30, 20, 25, 30, 35, 30, 25, 25}), 32});
        set(Pal::neutral, {hue, 10});
        set(Pal::neutralVariant, {hue, 12});
        break;
    // Here the primary hue is not the seed's: hue 30 gives 270. `sanitizeDegrees` brings sums
    // beyond a full turn back into range.
    case DynamicSchemeVariant::expressive:
        set(Pal::primary, {color::sanitizeDegrees(hue + 240.0), 40});
        set(Pal::secondary, {rotatedHue(hue, kExpressiveHues, {45, 95, 45, 20, 45, 90, 45, 45, 45}), 24});
        set(Pal::tertiary, {rotatedHue(hue, kExpressiveHues, {120, 120, 20, 45, 20, 15, 20, 120, 120}), 32});
        set(Pal::neutral, {color::sanitizeDegrees(hue + 15.0), 8});
        set(Pal::neutralVariant, {color::sanitizeDegrees(hue + 15.0), 12});
        break;
    case DynamicSchemeVariant::rainbow:
        set(Pal::primary, {hue, 48});
        set(Pal::secondary, {hue, 16});
        set(Pal::tertiary, {color::sanitizeDegrees(hue + 60.0), 24});
        set(Pal::neutral, {hue, 0});
        set(Pal::neutralVariant, {hue, 0});
        break;
    // The seed's own hue goes to the tertiary palette, while primary and secondary sit 50 degrees
    // below it; hue 20 wraps round to 330.
    case DynamicSchemeVariant::fruitSalad:
        set(Pal::primary, {color::sanitizeDegrees(hue - 50.0), 48});
        set(Pal::secondary, {color::sanitizeDegrees(hue - 50.0), 36});
        set(Pal::tertiary, {hue, 36});
        set(Pal::neutral, {hue, 10});
        set(Pal::neutralVariant, {hue, 16});
        break;
    }
    set(Pal::error, {25, 84});
    return in;
}

// The tone nearest `tone`, stepping away from it, whose colour reaches the
// palette's chroma; stops where chroma starts to fall.
double toneForChroma(const color::TonalPalette &palette, double tone, bool byDecreasingTone)
{
    double answer = tone;
    // The colour made here can have less chroma than was asked for, because not every chroma can
    // be shown at every tone. That gap is what the search tries to close.
    color::Hct closest = color::Hct::from(palette.hue(), palette.chroma(), tone);
    if (closest.chroma() >= palette.chroma())
        return answer;
    double peak = closest.chroma();
    while (closest.chroma() < palette.chroma()) {
        answer += byDecreasingTone ? -1.0 : 1.0;
        const color::Hct candidate = color::Hct::from(palette.hue(), palette.chroma(), answer);
        // Ends the search once the chroma drops below its highest value so far. Without this, a
        // palette chroma that no tone can show would keep the loop running.
        if (peak > candidate.chroma())
            break;
        // Within 0.4 of the wanted chroma counts as reached.
        if (std::abs(candidate.chroma() - palette.chroma()) < 0.4)
            break;
        // `closest` serves the loop condition and these comparisons; the function returns the
        // stepped tone and not the tone of `closest`.
        if (std::abs(candidate.chroma() - palette.chroma()) < std::abs(closest.chroma() - palette.chroma()))
            closest = candidate;
        peak = std::max(peak, candidate.chroma());
    }
    return answer;
}

// ---- the roles and the rules that place their tones ----

enum class R {
// The enumerators come from the same list as the table in `ColorScheme::roles()`, so a role's
// value is also its index there. `generateColorScheme` and the solver's cache depend on this.
#define MARIGOLD_ROLE_ENUM(name) name,
    MARIGOLD_COLOR_ROLES(MARIGOLD_ROLE_ENUM)
#undef MARIGOLD_ROLE_ENUM
};

// Two roles kept a tone distance apart; `nearer` is the one closer to the surface.
enum class Polarity { nearer, lighter };

// Both partners describe the same pair with `a` and `b` in the same places, so that solving either
// one leads to the same two tones.
struct Pair {
    R a;
    R b;
    double delta;
    Polarity polarity;
    // When one of the two lands in the mid tones, both are moved to the same side of them instead
    // of just that one.
    bool stayTogether;
};

// Describes how one role is placed. With no `background` the starting tone is final; with a `pair`
// the solver places both partners together and does not consult `secondBackground`.
struct ToneRule {
    Pal palette = Pal::neutral;
    // A plain function pointer, so the lambdas given for it cannot capture; whatever they need has
    // to come through `Inputs`.
    double (*tone)(const Inputs &) = nullptr;
    bool isBackground = false;
    // The surface the role is read against, and the contrast it needs there.
    std::optional<R> (*background)(const Inputs &) = nullptr;
    std::optional<R> secondBackground;
    double contrast = 0;
    std::optional<Pair> pair;
};

// The surface that is hardest to contrast with: tone 87 is the darkest surface of a light scheme,
// tone 24 the lightest of a dark one. Dark text that is readable on 87 is at least as readable on
// the lighter surfaces, and likewise for light text in a dark scheme.
std::optional<R> highestSurface(const Inputs &in)
{
    return in.dark ? R::surfaceBright : R::surfaceDim;
}

// Turns a role fixed at compile time into a function of the type that `background` needs, as a
// function pointer cannot carry the role along.
template <R role>
std::optional<R> on(const Inputs &)
{
    return role;
}

constexpr double kTextContrast = 7.0;
constexpr double kAccentContrast = 4.5;
constexpr double kOutlineContrast = 3.0;
// Two tones always have a ratio of at least 1, so this value demands nothing and leaves the
// starting tone to the pairing.
constexpr double kContainerContrast = 1.0;

// A background kept a tone distance from its partner.
ToneRule pairedRule(Pal palette, double (*tone)(const Inputs &), double contrast, Pair pair)
{
    return {.palette = palette,
            .tone = tone,
            .isBackground = true,
            .background = highestSurface,
            .contrast = contrast,
            .pair = pair};
}

// Names the same pair as `containerRule` for the two roles; the rules differ in the contrast asked
// of the role itself. The container is `a`, and so the nearer one, in light and dark schemes
// alike.
ToneRule accentRule(Pal palette, double (*tone)(const Inputs &), R container, R self)
{
    return pairedRule(palette, tone, kAccentContrast,
                      {.a = container, .b = self, .delta = 10, .polarity = Polarity::nearer, .stayTogether = false});
}

ToneRule containerRule(Pal palette, double (*tone)(const Inputs &), R self, R accent)
{
    return pairedRule(palette, tone, kContainerContrast,
                      {.a = self, .b = accent, .delta = 10, .polarity = Polarity::nearer, .stayTogether = false});
}

// With polarity `lighter`, `a` is the lighter partner in both modes. It is therefore the nearer
// one in a light scheme and the farther one in a dark scheme.
ToneRule fixedRule(Pal palette, double (*tone)(const Inputs &), R fixed, R fixedDim)
{
    return pairedRule(palette, tone, kContainerContrast,
                      {.a = fixed, .b = fixedDim, .delta = 10, .polarity = Polarity::lighter, .stayTogether = true});
}

// Text on either of a fixed pair.
template <R fixedDim>
ToneRule onFixedRule(Pal palette, double (*tone)(const Inputs &), R fixed, double contrast)
{
    // The dimmer partner is the main background; the brighter one is checked afterwards as the
    // second.
    return {.palette = palette,
            .tone = tone,
            .background = on<fixedDim>,
            .secondBackground = fixed,
            .contrast = contrast};
}

// Surfaces name no background, so the solver uses their tones unchanged. This also ends the chain
// of lookups from the roles that are read against them.
ToneRule surfaceRule(double (*tone)(const Inputs &))
{
    return {.palette = Pal::neutral, .tone = tone, .isBackground = true};
}

template <R background>
ToneRule textRule(Pal palette, double (*tone)(const Inputs &), double contrast = kTextContrast)
{
    return {.palette = palette, .tone = tone, .background = on<background>, .contrast = contrast};
}

// Text or lines read against the highest surface.
ToneRule onSurfaceRule(Pal palette, double (*tone)(const Inputs &), double contrast)
{
    return {.palette = palette, .tone = tone, .background = highestSurface, .contrast = contrast};
}

ToneRule ruleOf(R role); // defined below; rules refer to each other's plain tones

// Gives the starting tone only, without contrast or pairing. The "on" roles of the fidelity
// variants use it as an estimate of their container; the solver then checks the result against the
// container's final tone.
double plainTone(R role, const Inputs &in)
{
    return ruleOf(role).tone(in);
}

// The numbers are starting tones, which the solver may still move. Roles that are read against
// each other or paired have to name each other consistently here, because the solver follows these
// references without checking them.
ToneRule ruleOf(R role)
{
    switch (role) {
    case R::surface:
        return surfaceRule([](const Inputs &in) { return in.pick(98, 6); });
    case R::surfaceDim:
        return surfaceRule([](const Inputs &in) { return in.pick(87, 6); });
    case R::surfaceBright:
        return surfaceRule([](const Inputs &in) { return in.pick(98, 24); });
    case R::surfaceContainerLowest:
        return surfaceRule([](const Inputs &in) { return in.pick(100, 4); });
    case R::surfaceContainerLow:
        return surfaceRule([](const Inputs &in) { return in.pick(96, 10); });
    case R::surfaceContainer:
        return surfaceRule([](const Inputs &in) { return in.pick(94, 12); });
    case R::surfaceContainerHigh:
        return surfaceRule([](const Inputs &in) { return in.pick(92, 17); });
    case R::surfaceContainerHighest:
        return surfaceRule([](const Inputs &in) { return in.pick(90, 22); });
    case R::onSurface:
        return onSurfaceRule(Pal::neutral, [](const Inputs &in) { return in.pick(10, 90); }, kTextContrast);
    case R::onSurfaceVariant:
        return onSurfaceRule(Pal::neutralVariant, [](const Inputs &in) { return in.pick(30, 80); }, kAccentContrast);
    case R::inverseSurface:
        return {.palette = Pal::neutral, .tone = [](const Inputs &in) { return in.pick(20, 90); }};
    case R::onInverseSurface:
        return textRule<R::inverseSurface>(Pal::neutral, [](const Inputs &in) { return in.pick(95, 20); });
    case R::outline:
        return onSurfaceRule(Pal::neutralVariant, [](const Inputs &in) { return in.pick(50, 60); }, kOutlineContrast);
    case R::outlineVariant:
        return onSurfaceRule(
            Pal::neutralVariant, [](const Inputs &in) { return in.pick(80, 30); }, kContainerContrast);
    // Always black, in light and dark schemes, with no contrast to keep.
    case R::shadow:
    case R::scrim:
        return {.palette = Pal::neutral, .tone = [](const Inputs &) { return 0.0; }};
    case R::surfaceTint:
        return {.palette = Pal::primary,
                .tone = [](const Inputs &in) { return in.pick(40, 80); },
                .isBackground = true};

    case R::primary:
        return accentRule(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? in.pick(0, 100) : in.pick(40, 80); },
            R::primaryContainer, R::primary);
    case R::onPrimary:
        return textRule<R::primary>(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? in.pick(90, 10) : in.pick(100, 20); });
    case R::primaryContainer:
        return containerRule(
            Pal::primary,
            [](const Inputs &in) {
                // The container takes the seed's own tone, so the seed colour itself appears in
                // the scheme unless pairing moves it.
                if (in.fidelity())
                    return in.source.tone();
                return in.monochrome() ? in.pick(25, 85) : in.pick(90, 30);
            },
            R::primaryContainer, R::primary);
    case R::onPrimaryContainer:
        return textRule<R::primaryContainer>(
            Pal::primary,
            [](const Inputs &in) {
                // For a container of tone 60, white reaches only about 3.2, so the text becomes a
                // dark tone of about 16.9.
                if (in.fidelity())
                    return foregroundTone(plainTone(R::primaryContainer, in), 4.5);
                return in.monochrome() ? in.pick(100, 0) : in.pick(30, 90);
            },
            kAccentContrast);
    case R::inversePrimary:
        return textRule<R::inverseSurface>(
            Pal::primary, [](const Inputs &in) { return in.pick(80, 40); }, kAccentContrast);

    case R::secondary:
        return accentRule(
            Pal::secondary, [](const Inputs &in) { return in.pick(40, 80); }, R::secondaryContainer, R::secondary);
    case R::onSecondary:
        return textRule<R::secondary>(
            Pal::secondary, [](const Inputs &in) { return in.monochrome() ? in.pick(100, 10) : in.pick(100, 20); });
    case R::secondaryContainer:
        return containerRule(
            Pal::secondary,
            [](const Inputs &in) {
                const double initial = in.pick(90, 30);
                if (in.monochrome())
                    return in.pick(85, 30);
                if (!in.fidelity())
                    return initial;
                // Starts at 90 and goes down in a light scheme, or at 30 and up in a dark one, so
                // both searches head for the middle tones, where more chroma usually fits.
                return toneForChroma(in.palette(Pal::secondary), initial, !in.dark);
            },
            R::secondaryContainer, R::secondary);
    case R::onSecondaryContainer:
        return textRule<R::secondaryContainer>(
            Pal::secondary,
            [](const Inputs &in) {
                if (in.monochrome())
                    return in.pick(10, 90);
                if (!in.fidelity())
                    return in.pick(30, 90);
                return foregroundTone(plainTone(R::secondaryContainer, in), 4.5);
            },
            kAccentContrast);

    case R::tertiary:
        return accentRule(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? in.pick(25, 90) : in.pick(40, 80); },
            R::tertiaryContainer, R::tertiary);
    case R::onTertiary:
        return textRule<R::tertiary>(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? in.pick(90, 10) : in.pick(100, 20); });
    case R::tertiaryContainer:
        return containerRule(
            Pal::tertiary,
            [](const Inputs &in) {
                if (in.monochrome())
                    return in.pick(49, 60);
                if (!in.fidelity())
                    return in.pick(90, 30);
                // The palette's colour at the seed's tone goes through `fixIfDisliked`, which may
                // change it, so the tone is read from the result and not taken from the seed.
                return fixIfDisliked(in.palette(Pal::tertiary).hct(in.source.tone())).tone();
            },
            R::tertiaryContainer, R::tertiary);
    case R::onTertiaryContainer:
        return textRule<R::tertiaryContainer>(
            Pal::tertiary,
            [](const Inputs &in) {
                if (in.monochrome())
                    return in.pick(100, 0);
                if (!in.fidelity())
                    return in.pick(30, 90);
                return foregroundTone(plainTone(R::tertiaryContainer, in), 4.5);
            },
            kAccentContrast);

    case R::error:
        return accentRule(
            Pal::error, [](const Inputs &in) { return in.pick(40, 80); }, R::errorContainer, R::error);
    case R::onError:
        return textRule<R::error>(Pal::error, [](const Inputs &in) { return in.pick(100, 20); });
    case R::errorContainer:
        return containerRule(
            Pal::error, [](const Inputs &in) { return in.pick(90, 30); }, R::errorContainer, R::error);
    case R::onErrorContainer:
        return textRule<R::errorContainer>(
            Pal::error, [](const Inputs &in) { return in.monochrome() ? in.pick(10, 90) : in.pick(30, 90); },
            kAccentContrast);

    // The fixed roles do not look at `dark`. Their starting tones are already 10 apart and lie
    // outside 50 to 59, so neither pairing nor mid-tone handling moves them, and they come out the
    // same in light and dark schemes.
    case R::primaryFixed:
        return fixedRule(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? 40.0 : 90.0; }, R::primaryFixed,
            R::primaryFixedDim);
    case R::primaryFixedDim:
        return fixedRule(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? 30.0 : 80.0; }, R::primaryFixed,
            R::primaryFixedDim);
    case R::onPrimaryFixed:
        return onFixedRule<R::primaryFixedDim>(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? 100.0 : 10.0; }, R::primaryFixed,
            kTextContrast);
    case R::onPrimaryFixedVariant:
        return onFixedRule<R::primaryFixedDim>(
            Pal::primary, [](const Inputs &in) { return in.monochrome() ? 90.0 : 30.0; }, R::primaryFixed,
            kAccentContrast);
    case R::secondaryFixed:
        return fixedRule(
            Pal::secondary, [](const Inputs &in) { return in.monochrome() ? 80.0 : 90.0; }, R::secondaryFixed,
            R::secondaryFixedDim);
    case R::secondaryFixedDim:
        return fixedRule(
            Pal::secondary, [](const Inputs &in) { return in.monochrome() ? 70.0 : 80.0; }, R::secondaryFixed,
            R::secondaryFixedDim);
    case R::onSecondaryFixed:
        return onFixedRule<R::secondaryFixedDim>(
            Pal::secondary, [](const Inputs &) { return 10.0; }, R::secondaryFixed, kTextContrast);
    case R::onSecondaryFixedVariant:
        return onFixedRule<R::secondaryFixedDim>(
            Pal::secondary, [](const Inputs &in) { return in.monochrome() ? 25.0 : 30.0; }, R::secondaryFixed,
            kAccentContrast);
    case R::tertiaryFixed:
        return fixedRule(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? 40.0 : 90.0; }, R::tertiaryFixed,
            R::tertiaryFixedDim);
    case R::tertiaryFixedDim:
        return fixedRule(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? 30.0 : 80.0; }, R::tertiaryFixed,
            R::tertiaryFixedDim);
    case R::onTertiaryFixed:
        return onFixedRule<R::tertiaryFixedDim>(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? 100.0 : 10.0; }, R::tertiaryFixed,
            kTextContrast);
    case R::onTertiaryFixedVariant:
        return onFixedRule<R::tertiaryFixedDim>(
            Pal::tertiary, [](const Inputs &in) { return in.monochrome() ? 90.0 : 30.0; }, R::tertiaryFixed,
            kAccentContrast);
    }
    // This empty rule has no `tone` function to call, so a role added to the list needs a case
    // above before it can be solved.
    return {};
}

// Places every role's tone: its own tone, moved where needed to reach its
// contrast against its background and to keep paired roles apart.
class ToneSolver {
public:
    // Only a reference is kept, so the inputs must outlive the solver.
    explicit ToneSolver(const Inputs &in) : _in(in) {}

    double tone(R role)
    {
        // Each tone is computed once and then reused. Computing may ask for the tones of
        // backgrounds, so the rules must not lead back to the role being solved, or the recursion
        // would not end. The reference stays valid meanwhile because the array does not move.
        auto &slot = _tones[std::size_t(role)];
        if (!slot)
            slot = compute(role);
        return *slot;
    }

private:
    double compute(R role)
    {
        const ToneRule rule = ruleOf(role);
        if (rule.pair)
            return pairedTone(role, *rule.pair, rule);
        double answer = rule.tone(_in);
        const std::optional<R> background = rule.background ? rule.background(_in) : std::nullopt;
        if (!background)
            return answer;
        const double ratio = rule.contrast;
        // Uses the background's final tone, after its own contrast and pairing, and not its
        // starting tone.
        const double bgTone = tone(*background);
        if (ratioOfTones(bgTone, answer) < ratio)
            answer = foregroundTone(bgTone, ratio);
        if (rule.isBackground && 50.0 <= answer && answer < 60.0)
            answer = ratioOfTones(49.0, bgTone) >= ratio ? 49.0 : 60.0;
        if (rule.secondBackground)
            answer = againstTwo(answer, bgTone, tone(*rule.secondBackground), ratio);
        return answer;
    }

    // Text that may sit on either of two surfaces needs its contrast against both.
    static double againstTwo(double answer, double bgTone1, double bgTone2, double ratio)
    {
        const double upper = std::max(bgTone1, bgTone2);
        const double lower = std::min(bgTone1, bgTone2);
        if (ratioOfTones(upper, answer) >= ratio && ratioOfTones(lower, answer) >= ratio)
            return answer;
        // A tone light enough for the lighter surface is also light enough for the darker one, and
        // the reverse holds for dark tones, so one surface decides on each side.
        const double light = lighterTone(upper, ratio);
        const double darkOption = darkerTone(lower, ratio);
        // In a monochrome scheme `onPrimaryFixed` is white on tones 30 and 40. On 40 it reaches
        // 105 / 16.25, about 6.5 of the wanted 7; no lighter tone exists, so white remains.
        if (prefersLightForeground(bgTone1) || prefersLightForeground(bgTone2))
            return light < 0 ? 100.0 : light;
        // True when exactly one side has a solution. Past this point either both have one, and
        // dark is taken, or neither has, and black is the fallback.
        if ((light >= 0) != (darkOption >= 0))
            return light >= 0 ? light : darkOption;
        return darkOption < 0 ? 0.0 : darkOption;
    }

    double pairedTone(R role, const Pair &pair, const ToneRule &rule)
    {
        // Dereferenced without a check, so a rule with a pair must also name a background, as
        // `pairedRule` does.
        const double bgTone = tone(*rule.background(_in));
        const bool aIsNearer = pair.polarity == Polarity::nearer || !_in.dark;
        const R nearer = aIsNearer ? pair.a : pair.b;
        const R farther = aIsNearer ? pair.b : pair.a;
        // The farther role lies above the nearer one in a dark scheme and below it in a light one.
        // Multiplying a difference by this sign makes a correct distance positive in both.
        const double direction = _in.dark ? 1.0 : -1.0;
        const double delta = pair.delta;

        // Each partner is first placed with the contrast from its own rule. The partner's tone is
        // not requested through `tone()`, since the two would then call each other without end.
        auto reach = [&](R r) {
            const ToneRule own = ruleOf(r);
            const double initial = own.tone(_in);
            return ratioOfTones(bgTone, initial) >= own.contrast ? initial : foregroundTone(bgTone, own.contrast);
        };
        double nTone = reach(nearer);
        double fTone = reach(farther);

        // Light fidelity scheme, seed tone 45: the container starts at 45 and primary at 40, only
        // 5 apart, so primary moves to 35.
        if ((fTone - nTone) * direction < delta) {
            fTone = std::clamp(nTone + delta * direction, 0.0, 100.0);
            // The clamp may have cut the distance short, in which case the nearer tone gives way.
            // With seed tone 5, primary stops at 0 and the container moves to 10.
            if ((fTone - nTone) * direction < delta)
                nTone = std::clamp(fTone - delta * direction, 0.0, 100.0);
        }
        // Tones 50 to 59 are too close to mid-grey for either text colour.
        auto avoidMidTones = [&] {
            // The nearer tone leaves the range on the side where the farther one lies, and the
            // farther one keeps its distance: 60 and at least 70 in a dark scheme, 49 and at most
            // 39 in a light one. A container at 55 with primary at 40 thus becomes 49 and 39.
            if (direction > 0) {
                nTone = 60.0;
                fTone = std::max(fTone, nTone + delta * direction);
            } else {
                nTone = 49.0;
                fTone = std::min(fTone, nTone + delta * direction);
            }
        };
        if (50.0 <= nTone && nTone < 60.0)
            avoidMidTones();
        else if (50.0 <= fTone && fTone < 60.0) {
            // Moving just the farther tone takes it away from the nearer one, so the distance can
            // only grow.
            if (pair.stayTogether)
                avoidMidTones();
            else
                fTone = direction > 0 ? 60.0 : 49.0;
        }
        return role == nearer ? nTone : fTone;
    }

    const Inputs &_in;
    // Indexed by the role's value; an empty slot means the tone has not been computed yet.
    std::array<std::optional<double>, ColorScheme::kRoleCount> _tones{};
};

} // namespace

const std::array<ColorScheme::Role, ColorScheme::kRoleCount> &ColorScheme::roles()
{
#define MARIGOLD_ROLE_ENTRY(name) Role{#name, &ColorScheme::name},
    // Built on the first call and shared after that. `#name` turns the member's name into text, so
    // the entry's name and its member cannot drift apart.
    static const std::array<Role, kRoleCount> table{MARIGOLD_COLOR_ROLES(MARIGOLD_ROLE_ENTRY)};
#undef MARIGOLD_ROLE_ENTRY
    return table;
}

ColorScheme generateColorScheme(quint32 seed, DynamicSchemeVariant variant, bool dark)
{
    const Inputs in = makeInputs(seed, variant, dark);
    ToneSolver solver(in);
    ColorScheme scheme;
    scheme.dark = dark;
    for (std::size_t i = 0; i < ColorScheme::kRoleCount; ++i) {
        const R role = R(i);
        // The rule picks the palette, the solver the tone, and the member pointer of the same
        // index says where the colour goes.
        scheme.*(ColorScheme::roles()[i].member) = in.palette(ruleOf(role).palette).tone(solver.tone(role));
    }
    return scheme;
}

ColorScheme toPureBlack(ColorScheme scheme, bool enabled)
{
    // The scheme was passed by value, so the caller's copy stays untouched either way. `dark` is
    // not consulted, which leaves it to the caller to enable this for the right schemes.
    if (!enabled)
        return scheme;
    // Opaque black. Besides this, only `surfaceContainer` changes; the other surface roles and the
    // text colours keep the tones they were solved for.
    scheme.surface = 0xFF000000u;
    scheme.surfaceContainer = darken(QColor::fromRgba(scheme.surfaceContainer)).rgba();
    return scheme;
}

} // namespace marigold
