/*
 * Lays out a card header by hand: an icon at the left, actions at the right and a label in the
 * width between them. sizeHint, _layout and paintEvent start from the same padding(), which keeps
 * the painted icon in line with the child widgets. A resize or a theme change runs _layout again.
 */
#include "widgets/controls/info_header.h"

#include "widgets/controls/tooltip_text.h"
#include "widgets/theme/common_theme.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>

#include <algorithm>

namespace marigold {

namespace {

constexpr double kCardIconSize = 20;
constexpr double kCardsGap = 8;

} // namespace

QMarginsF infoHeaderPadding(std::optional<QMarginsF> padding, bool hasActions)
{
    QMarginsF p = padding.value_or(baseInfoEdgeInsets());
    if (hasActions) {
        const double less = mAp(8);
        // Stops at 0 so that a small padding does not turn negative: with less at 8, a top of 16
        // becomes 8 and a top of 5 becomes 0.
        p.setTop(std::max(0.0, p.top() - less));
        p.setBottom(std::max(0.0, p.bottom() - less));
    }
    return p;
}

InfoHeader::InfoHeader(Info info, QList<QWidget *> actions, std::optional<QMarginsF> padding, QWidget *parent)
    : QWidget(parent)
    , _info(std::move(info))
    , _actions(std::move(actions))
    , _padding(padding)
{
    _label =
        new TooltipText(_info.label, themedStyle(&TextTheme::titleSmall, &SchemeColors::onSurfaceVariant), 1, this);
    // Parenting hands the actions to the header, which deletes them with itself. The list must
    // hold no null pointers, as its entries are used unchecked.
    for (QWidget *action : _actions)
        action->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A theme change can alter measures and padding while the widget keeps its size and gets no
    // resizeEvent, so the children are placed again here.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        _layout();
        update();
    });
}

void InfoHeader::setIconColor(std::optional<QColor> color)
{
    _iconColor = std::move(color);
    update();
}

double InfoHeader::_rowHeight() const
{
    const double text = currentMeasure().titleSmallHeight();
    // If ap(16) is 16, a text height of 20 gives a row of 36 with actions and 20 without.
    return _actions.isEmpty() ? std::max(text, kCardIconSize) : std::max(kCardIconSize, text + ap(16));
}

double InfoHeader::_actionsWidth() const
{
    double width = 0;
    for (const QWidget *action : _actions)
        width += action->sizeHint().width();
    return width;
}

QSize InfoHeader::sizeHint() const
{
    const QMarginsF p = padding();
    const double width = p.left() + kCardIconSize + kCardsGap + _label->sizeHint().width() + kCardsGap + _actionsWidth() + p.right();
    return {int(std::ceil(width)), int(std::ceil(p.top() + _rowHeight() + p.bottom()))};
}

QSize InfoHeader::minimumSizeHint() const
{
    const QMarginsF p = padding();
    // The label's width is left out, so the header can shrink until only the icon, the gaps and
    // the actions remain.
    const double width = p.left() + kCardIconSize + kCardsGap + kCardsGap + _actionsWidth() + p.right();
    return {int(std::ceil(width)), sizeHint().height()};
}

void InfoHeader::resizeEvent(QResizeEvent *)
{
    _layout();
}

void InfoHeader::_layout()
{
    const QMarginsF p = padding();
    const QRectF row = QRectF(rect()).marginsRemoved(p);
    double right = row.right();
    // Walks from the last action to the first as right moves left, which keeps the list order on
    // screen: widths 30 and 40 in a row ending at 200 put the second at 160 and the first at 130.
    for (auto it = _actions.crbegin(); it != _actions.crend(); ++it) {
        const QSize hint = (*it)->sizeHint();
        right -= hint.width();
        (*it)->setGeometry(int(std::lround(right)), int(std::lround(row.center().y() - hint.height() / 2.0)),
                           hint.width(), hint.height());
    }
    const double labelLeft = row.left() + kCardIconSize + kCardsGap;
    const double labelRight = right - kCardsGap;
    const int labelHeight = _label->heightForWidth(1);
    // When the actions leave no room, the label gets a width of 0 instead of a negative one.
    _label->setGeometry(int(std::lround(labelLeft)), int(std::lround(row.center().y() - labelHeight / 2.0)),
                        std::max(0, int(labelRight - labelLeft)), labelHeight);
}

void InfoHeader::paintEvent(QPaintEvent *)
{
    const QMarginsF p = padding();
    const QRectF row = QRectF(rect()).marginsRemoved(p);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(row.left(), row.center().y() - kCardIconSize / 2, kCardIconSize, kCardIconSize), _info.icon,
              _iconColor.value_or(tokens().colors.onSurfaceVariant));
}

} // namespace marigold
