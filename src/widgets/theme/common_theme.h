#pragma once

#include "widgets/theme/theme.h"

#include <QHash>
#include <QMarginsF>
#include <QString>

#include <functional>
#include <memory>

namespace marigold {

// The theme pieces of one build: the tokens, the text scale they were made
// for, and colours derived from the scheme, each computed once on first use.
class CommonTheme {
public:
    CommonTheme(std::shared_ptr<const Theme> context, double textScale);

    [[nodiscard]] const Theme &context() const { return *_context; }
    [[nodiscard]] const std::shared_ptr<const Theme> &contextPtr() const { return _context; }
    // Between 0.8 and 1.4.
    [[nodiscard]] double textScale() const { return _textScale; }

    // The primary container 30 % towards black (light) or white (dark).
    [[nodiscard]] QColor darken3PrimaryContainer() const;
    // The secondary container 20 % the same way.
    [[nodiscard]] QColor darken2SecondaryContainer() const;
    [[nodiscard]] bool isCached(const QString &key) const { return _colorCache.contains(key); }

private:
    [[nodiscard]] QColor _cached(const QString &key, const std::function<QColor()> &make) const;

    std::shared_ptr<const Theme> _context;
    mutable QHash<QString, QColor> _colorCache;
    double _textScale;
};

// n dashboard rows of 80 with gaps of 14: n x (80 ap + 14 mAp) - 14 mAp, never below 0.
[[nodiscard]] double getWidgetHeight(int rows, double textScale);

// Fixed at first use for the rest of the run, like the text scale of that moment.
[[nodiscard]] QMarginsF baseInfoEdgeInsets();
[[nodiscard]] QMarginsF listHeaderPadding();

} // namespace marigold
