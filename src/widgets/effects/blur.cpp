/*
 * Blurs an image by running three box averages over it, each first along the rows and then along
 * the columns. The widths of the boxes come from the deviation, and two buffers take turns as
 * source and target of the passes.
 */
#include "widgets/effects/blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace marigold {

namespace {

// Three box blurs in a row come close to a Gaussian; these are their widths.
std::array<int, 3> boxesFor(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that use the smaller width. For sigma 2, ideal is about 4.12, lower
    // becomes 3 and upper 5, and m is round(1.5) = 2, so the widths are 3, 3 and 5.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[std::size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box pass along a line of `count` pixels `stride` apart, edges clamped.
void boxLine(const quint32 *in, quint32 *out, int count, int stride, int radius)
{
    const int width = 2 * radius + 1;
    std::array<int, 4> sum{};
    auto add = [&sum](quint32 px, int sign) {
        for (int c = 0; c < 4; ++c)
            sum[std::size_t(c)] += sign * int((px >> (8 * c)) & 0xFF);
    };
    auto at = [&](int i) { return in[std::size_t(std::clamp(i, 0, count - 1)) * std::size_t(stride)]; };
    for (int i = -radius; i <= radius; ++i)
        add(at(i), 1);
    for (int i = 0; i < count; ++i) {
        quint32 px = 0;
        for (int c = 0; c < 4; ++c)
            px |= quint32((sum[std::size_t(c)] + width / 2) / width) << (8 * c);
        out[std::size_t(i) * std::size_t(stride)] = px;
        // Sliding the window by one pixel adds one and drops one, so the cost does not grow with
        // the radius.
        add(at(i + radius + 1), 1);
        add(at(i - radius), -1);
    }
}

} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    // Premultiplied colours keep transparent pixels from bleeding their colour into their
    // neighbours.
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || sigma <= 0)
        return src;
    const int w = src.width(), h = src.height();
    QImage tmp(w, h, QImage::Format_ARGB32_Premultiplied);
    tmp.setDevicePixelRatio(src.devicePixelRatio());
    const int stride = src.bytesPerLine() / 4;
    for (const int size : boxesFor(sigma)) {
        const int radius = (size - 1) / 2;
        // A box one pixel wide changes nothing; a sigma of 0.3 gives three of these.
        if (radius <= 0)
            continue;
        auto *a = reinterpret_cast<quint32 *>(src.bits());
        auto *b = reinterpret_cast<quint32 *>(tmp.bits());
        for (int y = 0; y < h; ++y)
            boxLine(a + std::size_t(y) * std::size_t(stride), b + std::size_t(y) * std::size_t(stride), w, 1, radius);
        // The columns go back from tmp into src, so src holds the result after each round.
        for (int x = 0; x < w; ++x)
            boxLine(b + x, a + x, h, stride, radius);
    }
    return src;
}

} // namespace marigold
