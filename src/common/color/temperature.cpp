/*
 * Ranks colours from cold to warm and picks companions for an input colour from that ranking. The
 * constructor samples the hue circle at whole degrees with the input's chroma and tone and keeps
 * the coldest and warmest colours found. relativeTemperature places a colour on the scale between
 * these two, and complement and analogous walk the sampled table by it.
 */
#include "common/color/temperature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marigold::color {

namespace {

// Tests the arc that runs upwards from a to b, ends included. From 350 to 20 it wraps past zero,
// so 355 and 10 are inside and 180 is not.
bool isBetween(double angle, double a, double b)
{
    return a < b ? a <= angle && angle <= b : a <= angle || angle <= b;
}

} // namespace

ColorTemperature::ColorTemperature(const Hct &input) : _input(input), _inputTemperature(rawTemperature(input))
{
    // There are 361 entries because a hue such as 359.7 rounds to index 360, which repeats hue 0.
    _byHue.reserve(361);
    for (int hue = 0; hue <= 360; ++hue) {
        const Hct hct = Hct::from(hue, input.chroma(), input.tone());
        _byHue.push_back({hct, rawTemperature(hct)});
    }
    // Ties keep the earlier hue, and the input comes after every hue.
    std::vector<Entry> byTemperature = _byHue;
    byTemperature.push_back({input, _inputTemperature});
    std::stable_sort(byTemperature.begin(), byTemperature.end(),
                     [](const Entry &a, const Entry &b) { return a.temperature < b.temperature; });
    _coldest = byTemperature.front();
    _warmest = byTemperature.back();
}

double ColorTemperature::rawTemperature(const Hct &color)
{
    const Vec3 lab = labFromArgb(color.toArgb());
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    // Warmth peaks at Lab hue 50 and is lowest opposite, at 230; the swing grows with chroma, and
    // a colour without chroma gets -0.5.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

double ColorTemperature::relativeTemperature(const Hct &color) const
{
    const double range = _warmest.temperature - _coldest.temperature;
    if (range == 0.0)
        return 0.5;
    return (rawTemperature(color) - _coldest.temperature) / range;
}

Hct ColorTemperature::complement() const
{
    const double coldestHue = _coldest.hct.hue();
    const double warmestHue = _warmest.hct.hue();
    const double range = _warmest.temperature - _coldest.temperature;
    // The walk takes the arc that does not hold the input, so the answer comes from the other side
    // of the circle. An input at warmth 0.8 looks for 0.2 there.
    const bool startsCold = isBetween(_input.hue(), coldestHue, warmestHue);
    const double startHue = startsCold ? warmestHue : coldestHue;
    const double endHue = startsCold ? coldestHue : warmestHue;
    const double wanted = 1.0 - relativeTemperature(_input);

    double smallestError = 1000.0;
    // This entry is also the answer when the range is zero: the error is then NaN and no
    // comparison below succeeds.
    Hct answer = _byHue[std::size_t(roundHalfUp(_input.hue()))].hct;
    for (int step = 0; step <= 360; ++step) {
        const double hue = sanitizeDegrees(startHue + step);
        if (!isBetween(hue, startHue, endHue))
            continue;
        const Entry &candidate = _byHue[std::size_t(roundHalfUp(hue))];
        const double error = std::abs(wanted - (candidate.temperature - _coldest.temperature) / range);
        if (error < smallestError) {
            smallestError = error;
            answer = candidate.hct;
        }
    }
    return answer;
}

std::vector<Hct> ColorTemperature::analogous(int count, int divisions) const
{
    const int startHue = int(roundHalfUp(_input.hue()));
    const Hct &startHct = _byHue[std::size_t(startHue)].hct;
    auto relativeAt = [this](int hue) { return relativeTemperature(_byHue[std::size_t(sanitizeDegrees(hue))].hct); };

    // The warmth travelled once around the circle, cut into equal steps.
    double lastTemp = relativeTemperature(startHct);
    double totalCircle = 0.0;
    for (int i = 0; i < 360; ++i) {
        const double temp = relativeAt(startHue + i);
        totalCircle += std::abs(temp - lastTemp);
        lastTemp = temp;
    }
    const double tempStep = totalCircle / divisions;

    std::vector<Hct> picked{startHct};
    double travelled = 0.0;
    lastTemp = relativeTemperature(startHct);
    for (int addend = 1; int(picked.size()) < divisions; ++addend) {
        const Hct &hct = _byHue[std::size_t(sanitizeDegrees(startHue + addend))].hct;
        const double temp = relativeTemperature(hct);
        travelled += std::abs(temp - lastTemp);
        lastTemp = temp;
        // A large jump in warmth may pass several steps at one hue.
        double desired = double(picked.size()) * tempStep;
        for (int extra = 1; travelled >= desired && int(picked.size()) < divisions; ++extra) {
            picked.push_back(hct);
            desired = double(int(picked.size()) + extra) * tempStep;
        }
        // After a full turn the last hue fills the remaining places, so the loop ends even if
        // rounding leaves the travelled warmth just short of a step.
        if (addend + 1 > 360) {
            while (int(picked.size()) < divisions)
                picked.push_back(hct);
        }
    }

    const int size = int(picked.size());
    // The remainder of a negative index is negative in C++, so with 12 picks -1 is moved to 11.
    auto at = [&](int index) {
        index %= size;
        return picked[std::size_t(index < 0 ? index + size : index)];
    };
    std::vector<Hct> answers{_input};
    // The input takes the place of picked[0] in the middle. A count of 5 puts two colours on each
    // side; 4 puts one before and two after.
    const int before = (count - 1) / 2;
    for (int i = 1; i <= before; ++i)
        answers.insert(answers.begin(), at(-i));
    const int after = count - before - 1;
    for (int i = 1; i <= after; ++i)
        answers.push_back(at(i));
    return answers;
}

} // namespace marigold::color
