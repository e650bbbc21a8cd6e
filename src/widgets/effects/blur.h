#pragma once

#include <QImage>

namespace marigold {

// A Gaussian blur of the given deviation (in pixels of the image), edges
// clamped: pixels beyond the border repeat the border.
[[nodiscard]] QImage gaussianBlur(const QImage &image, double sigma);

} // namespace marigold
