/*
 * Derives colours and sizes from the theme. The colours belong to one CommonTheme and are worked
 * out from its own fixed tokens, while the two inset functions read the current theme once and
 * share the result across the whole process.
 */
#include "widgets/theme/common_theme.h"

#include "common/extensions.h"
#include "widgets/theme/theme_scope.h"

namespace marigold {

CommonTheme::CommonTheme(std::shared_ptr<const Theme> context, double textScale)
    : _context(std::move(context))
    , _textScale(clampTextScale(textScale))
{}

QColor CommonTheme::_cached(const QString &key, const std::function<QColor()> &make) const
{
    // The key alone decides a hit and `make` runs only on a miss, so each derived colour needs a
    // key of its own.
    if (auto it = _colorCache.constFind(key); it != _colorCache.constEnd())
        return *it;
    return *_colorCache.insert(key, make());
}

QColor CommonTheme::darken3PrimaryContainer() const
{
    return _cached(QStringLiteral("darken3PrimaryContainer"),
                   [this] { return blendDarken(_context->colors.primaryContainer, _context->dark, 0.3); });
}

QColor CommonTheme::darken2SecondaryContainer() const
{
    return _cached(QStringLiteral("darken2SecondaryContainer"),
                   [this] { return blendDarken(_context->colors.secondaryContainer, _context->dark, 0.2); });
}

double getWidgetHeight(int rows, double textScale)
{
    const double gap = mAp(14, textScale);
    // If the scaled sizes come out as 80 and 14, two rows give 2 x 94 - 14 = 174; zero rows would
    // give -14 and are lifted to 0.
    return std::max(0.0, rows * (ap(80, textScale) + gap) - gap);
}

QMarginsF baseInfoEdgeInsets()
{
    static const QMarginsF insets = [] {
        const double side = mAp(16, currentTheme().textScale());
        return QMarginsF(side, side, side, side);
    }();
    return insets;
}

QMarginsF listHeaderPadding()
{
    static const QMarginsF padding = [] {
        const double scale = currentTheme().textScale();
        return QMarginsF(mAp(16, scale), mAp(24, scale), mAp(8, scale), mAp(8, scale));
    }();
    return padding;
}

} // namespace marigold
