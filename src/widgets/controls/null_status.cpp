/*
 * Stacks an illustration over a wrapping label and places the pair a little above the middle of
 * the widget. The size of the pair is worked out afresh from the illustration's size hint and the
 * label's height at its wrapped width, then groupRect positions it and _layout gives each child
 * its share. Layout runs on every resize and on every theme change, because a new text style can
 * change the label's height.
 */
#include "widgets/controls/null_status.h"

#include "widgets/theme/theme_scope.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace marigold {

namespace {

constexpr int kStatusLabelGap = 16;

} // namespace

// A free height of 200 gives 200 * 0.75 / 2 = 75. A negative one, when the group is taller than
// the widget, counts as 0, so the group starts at the top edge instead of above it.
double nullStatusTop(double freeHeight)
{
    // Alignment -0.25 on a scale from -1 (top) to 1 (bottom).
    return std::max(0.0, freeHeight) * (1 - 0.25) / 2;
}

NullStatus::NullStatus(const QString &label, QWidget *illustration, QWidget *parent)
    : QWidget(parent)
    , _illustration(illustration)
{
    _illustration->setParent(this);
    auto *text = new QLabel(label, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    _label = text;
    followTextStyle(text, [](const Theme &theme) {
        TextStyle style = theme.text.titleMedium;
        style.font.setWeight(QFont::Bold);
        style.color = style.color.isValid() ? style.color : theme.colors.onSurface;
        style.color.setAlpha(204);
        return style;
    });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] { _layout(); });
}

QSize NullStatus::_groupSize() const
{
    const QSize art = _illustration->sizeHint();
    // The label may grow to the wider of the widget and the illustration before it has to wrap.
    const int labelWidth = std::min(_label->sizeHint().width(), std::max(width(), art.width()));
    const int labelHeight = _label->heightForWidth(labelWidth) > 0 ? _label->heightForWidth(labelWidth)
                                                                    : _label->sizeHint().height();
    return {std::max(art.width(), labelWidth), art.height() + kStatusLabelGap + labelHeight};
}

QRect NullStatus::groupRect() const
{
    const QSize group = _groupSize();
    const int left = (width() - group.width()) / 2;
    const int top = int(std::lround(nullStatusTop(height() - group.height())));
    return {QPoint(left, top), group};
}

QSize NullStatus::sizeHint() const
{
    return _groupSize();
}

void NullStatus::resizeEvent(QResizeEvent *)
{
    _layout();
}

void NullStatus::_layout()
{
    const QRect group = groupRect();
    const QSize art = _illustration->sizeHint();
    _illustration->setGeometry(group.left() + (group.width() - art.width()) / 2, group.top(), art.width(),
                               art.height());
    _label->setGeometry(group.left(), group.top() + art.height() + kStatusLabelGap, group.width(),
                        group.height() - art.height() - kStatusLabelGap);
}

} // namespace marigold
