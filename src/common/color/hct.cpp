/*
 * Converts sRGB colours to hue, chroma and tone and searches for the sRGB colour that fits a
 * wanted triple. The way in runs from ARGB through linear light to XYZ, then to CAM16 for hue and
 * chroma and to L* for tone. The way back, solveToArgb, answers greys directly, then tries
 * findResultByJ for an exact match and falls back to bisectToLimit when the chroma is out of
 * reach. Linear channels, XYZ and Y share a 0..100 scale.
 */
#include "common/color/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace marigold::color {

namespace {

constexpr double kPi = std::numbers::pi;

// Linear sRGB (0..100) to CIE XYZ, and back.
constexpr std::array<Vec3, 3> kXyzFromLinrgb{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
// The CAT16 adaptation matrix: XYZ to cone responses.
constexpr std::array<Vec3, 3> kCat16{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// L* constants of CIE 1976: the cube-root knee and the slope below it.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

Vec3 multiply(const Vec3 &v, const std::array<Vec3, 3> &m)
{
    return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
            v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

std::array<Vec3, 3> multiply(const std::array<Vec3, 3> &a, const std::array<Vec3, 3> &b)
{
    std::array<Vec3, 3> out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

std::array<Vec3, 3> inverse(const std::array<Vec3, 3> &m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
             {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
             {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Zero stays 0. The compression curves take a fractional power of the absolute value, since
// std::pow gives NaN for a negative base, and put the sign back with this.
double signum(double x)
{
    return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0;
}

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

double labF(double t)
{
    return t > kLabEpsilon ? std::pow(t, 1.0 / 3.0) : (kLabKappa * t + 16.0) / 116.0;
}

double labInvf(double ft)
{
    // Testing the cube against the same knee picks the branch labF used: L* 8 is the border, with
    // ft = 24/116 and a cube of about 0.008856.
    const double ft3 = ft * ft * ft;
    return ft3 > kLabEpsilon ? ft3 : (116.0 * ft - 16.0) / kLabKappa;
}

ViewingConditions makeStandardConditions()
{
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const Vec3 white = multiply(kWhitePointD65, kCat16);
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // d is the degree of adaptation to the white, here about 0.845. At 1 the gains below bring
    // each cone response of white to 100; at 0 they are 1 and change nothing.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / white[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.n = yFromLstar(backgroundLstar) / kWhitePointD65[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(vc.fl * vc.rgbD[i] * white[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    // The response of white itself, with the same weights as p2 in Cam16::fromArgb; dividing by it
    // there puts white at J = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    vc.fLRoot = std::pow(vc.fl, 0.25);
    return vc;
}

// The solver works on linear sRGB scaled so that one step of the CAM16
// post-adaptation compression is a plain power: fl * D * CAT16 * XYZ / 100.
struct SolverMatrices {
    std::array<Vec3, 3> scaledFromLinrgb;
    std::array<Vec3, 3> linrgbFromScaled;
    // Linear values where an 8-bit channel rounds to the next integer.
    std::array<double, 255> criticalPlanes;
};

// Folds the channel gains, fl and the division by 100 into one matrix, so hueOf and findResultByJ
// need a single multiplication besides the compression curve. It relies on
// ViewingConditions::standard(), which must therefore never call back into this function.
const SolverMatrices &solverMatrices()
{
    static const SolverMatrices matrices = [] {
        const ViewingConditions &vc = ViewingConditions::standard();
        SolverMatrices m;
        m.scaledFromLinrgb = multiply(kCat16, kXyzFromLinrgb);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.scaledFromLinrgb[i][j] *= vc.fl * vc.rgbD[i] / 100.0;
        m.linrgbFromScaled = inverse(m.scaledFromLinrgb);
        for (int i = 0; i < 255; ++i) {
            // Plane i sits halfway between channel values i and i + 1. Plane 0 is 0.5 / 255 =
            // 0.00196, on the straight part of the curve, and ends up at about 0.0152 in linear
            // light.
            const double normalized = (i + 0.5) / 255.0;
            const double linear =
                normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4);
            m.criticalPlanes[i] = linear * 100.0;
        }
        return m;
    }();
    return matrices;
}

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle, in radians, of a linear sRGB colour.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(linrgb, solverMatrices().scaledFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// std::fmod keeps the sign of its first argument, so four full turns are added first. The result
// lies in 0..2*pi for angles above -8*pi, which covers the differences of two hues taken here.
double sanitizeRadians(double angle)
{
    return std::fmod(angle + kPi * 8, kPi * 2);
}

// Tells whether b comes before c when turning upwards from a. With 350, 10 and 30 degrees the
// turns are 20 and 40, so the order holds across the wrap at zero.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The point on the segment from source to target whose `axis` coordinate is `coordinate`.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    // source and target must differ on this axis, or the division is by zero; bisectToLimit skips
    // an axis on which they agree.
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

constexpr Vec3 kNone{-1.0, -1.0, -1.0};

// The nth of the twelve edges of the RGB cube cut by the plane of luminance y:
// two channels fixed at 0 or 100, the third solved for y; none when off the cube.
Vec3 nthVertex(double y, int n)
{
    // n from 0 to 3 solves red, 4 to 7 green, 8 to 11 blue. For y = 50, n = 0 would need red at
    // 235 and misses the cube, while n = 4 gives green at 69.9 with red and blue at 0.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const auto &k = kYFromLinrgb;
    if (n < 4) {
        const double r = (y - coordA * k[1] - coordB * k[2]) / k[0];
        return isBounded(r) ? Vec3{r, coordA, coordB} : kNone;
    }
    if (n < 8) {
        const double g = (y - coordB * k[0] - coordA * k[2]) / k[1];
        return isBounded(g) ? Vec3{coordB, g, coordA} : kNone;
    }
    const double b = (y - coordA * k[0] - coordB * k[1]) / k[2];
    return isBounded(b) ? Vec3{coordA, coordB, b} : kNone;
}

// The two corners of the luminance plane's polygon whose hues enclose the target.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left = kNone;
    Vec3 right = kNone;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            // The first vertex found serves as both ends, so there is no arc to test against yet;
            // the second splits the circle whatever its hue, which is what uncut is for.
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3 &a, const Vec3 &b)
{
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Plane i lies at i + 0.5 on the 0..255 scale, so 10.2 has plane 9 below it and plane 10 above.
int criticalPlaneBelow(double x)
{
    return int(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x)
{
    return int(std::ceil(x - 0.5));
}

// The most chromatic colour of the luminance and hue: a point on the cube's
// surface, narrowed down between the 8-bit rounding planes of each channel.
Vec3 bisectToLimit(double y, double targetHue)
{
    const auto &planes = solverMatrices().criticalPlanes;
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = 0;
        int rPlane = 0;
        // The plane numbers start at or just outside the segment's ends, at worst at -1 and 255,
        // which have no entry in the table. The middle of two numbers more than one apart lies
        // strictly between them, so mPlane stays within 0..254. A span of 256 halves to 1 in the
        // eight rounds.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1)
                break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, planes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Newton's method on CAM16 lightness J for an exact hue and chroma at
// luminance y; 0 when that colour lies outside sRGB.
Argb findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const auto &linrgbFromScaled = solverMatrices().linrgbFromScaled;
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // From here to p2 the steps undo the end of Cam16::fromArgb: chroma to alpha to t, and J
        // to ac to p2. The test for a zero J avoids dividing by zero.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // gamma scales the direction of the hue to the length that yields t, so a and b keep the
        // wanted angle.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // The inverse of the a, b and p2 formulas. With a = b = 0 all three come to 460 / 1403 of
        // p2, which is 1 / 3.05, matching the weights 2 + 1 + 0.05.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, linrgbFromScaled);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round accepts whatever luminance has been reached. Channels up to 100.01 are
        // let through as rounding noise, and delinearized clamps them to 255.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // y grows about with the square of J.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

double roundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

// std::fmod keeps the sign, so -30 has to be lifted to 330. A tiny negative remainder can round up
// to exactly 360.0, which code indexing by the result must allow for.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

int sanitizeDegrees(int degrees)
{
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

double linearized(int channel)
{
    const double normalized = channel / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double delinear =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinear * 255.0;
}

// Values outside 0..100 end at 0 or 255. Negative ones take the straight branch of
// trueDelinearized, so no root of a negative number is taken.
int delinearized(double linear)
{
    return std::clamp(int(roundHalfUp(trueDelinearized(linear))), 0, 255);
}

Vec3 xyzFromArgb(Argb argb)
{
    const Vec3 linrgb{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
    return multiply(linrgb, kXyzFromLinrgb);
}

Vec3 labFromArgb(Argb argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]);
    const double fy = labF(xyz[1] / kWhitePointD65[1]);
    const double fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(Argb argb)
{
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

// Tone 50 is Y 18.42, which gives channel 118.9 and so 0xFF777777. Tones outside 0..100 clamp to
// black or white.
Argb argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Argb argbFromLinrgb(const Vec3 &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

const ViewingConditions &ViewingConditions::standard()
{
    static const ViewingConditions vc = makeStandardConditions();
    return vc;
}

Cam16 Cam16::fromArgb(Argb argb)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const Vec3 xyz = xyzFromArgb(argb);
    const Vec3 cone = multiply(xyz, kCat16);
    Vec3 adapted{};
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * cone[i];
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// The three values are measured from the finished 8-bit colour, not copied from a request, so
// after from() they can differ a little from what was asked for, and chroma can be much lower.
Hct::Hct(Argb argb) : _argb(argb | 0xFF000000u)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    _hue = cam.hue;
    _chroma = cam.chroma;
    _tone = lstarFromArgb(argb);
}

Hct Hct::fromArgb(Argb argb)
{
    return Hct(argb);
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return Hct(solveToArgb(hue, chroma, tone));
}

Argb solveToArgb(double hue, double chroma, double tone)
{
    // Without chroma the hue has no meaning, and at either end of the tone scale only black or
    // white exists. Answering here also keeps a zero y away from the solver.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    // 0 can stand for no result because every colour built by argbFromRgb has its alpha bits set.
    if (const Argb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace marigold::color
