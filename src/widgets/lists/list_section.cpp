/*
 * Paints section headers and assembles rows into sections, grouped cards and scrolling lists.
 * ListHeader draws its title and subtitle by hand and leaves only the actions to a layout, so its
 * measuring and painting code must change together. The plain section builder returns a flat list
 * of parts for the caller to place, while the V2 and V3 builders return a finished column whose
 * corners depend on each item's place. Of the two list builders, one takes widgets that already
 * exist and the other a function that makes rows on demand.
 */
#include "widgets/lists/list_section.h"

#include "common/extensions.h"
#include "widgets/controls/common_card.h"
#include "widgets/frame/app_bar.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/lists/lazy_list_view.h"
#include "widgets/lists/list_tile.h"
#include "widgets/paint/shapes.h"
#include "widgets/theme/common_theme.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

namespace {

// The layout, sizeHint and paintEvent all use this gap; if they disagreed, the title would run
// into the actions or be cut short too early.
constexpr double kActionsSpacing = 36;
constexpr double kListBottom = 16;
constexpr double kCardClip = 4;
constexpr double kGroupClip = 18;
constexpr double kCardGap = 2;

// A header over a column of the parts, when there are any.
QWidget *sectionColumn(const QString &title, const QList<QWidget *> &parts, double spacing)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!parts.isEmpty())
        column->addWidget(new ListHeader(title));
    // The parts get a column of their own, so the spacing falls between them and not between the
    // header and the first part.
    auto *group = new QWidget;
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(spacing));
    for (QWidget *part : parts)
        rows->addWidget(part);
    column->addWidget(group);
    return section;
}

// Both _textsSize and paintEvent take the font from here, so the title is measured as it is
// painted. Reading the tokens on each call lets a theme change take effect.
QFont titleFont()
{
    QFont font = tokens().text.labelLarge.font;
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

ListHeader::ListHeader(QString title, std::optional<QString> subtitle, const QList<QWidget *> &actions,
                       std::optional<QMarginsF> padding, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _subtitle(std::move(subtitle)),
      _padding(padding.value_or(listHeaderPadding()))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(_padding.toMargins());
    row->setSpacing(0);
    // The layout knows nothing of the painted texts; the stretch fills their place and pushes the
    // actions to the right.
    row->addStretch(1);
    if (!actions.isEmpty()) {
        _actions = new QWidget;
        auto *actionRow = new QHBoxLayout(_actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(0);
        addActionEntries(actionRow, genActions(actions));
        row->addSpacing(int(kActionsSpacing));
        row->addWidget(_actions, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // A theme change can alter font sizes as well as colours, so the header asks for both a new
    // size and a repaint.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QMarginsF firstSectionHeaderPadding()
{
    QMarginsF padding = listHeaderPadding();
    padding.setTop(ap(8));
    return padding;
}

// The lines are stacked: the wider one sets the width and the heights add up. A title of 80 by 20
// over a subtitle of 120 by 16 gives 120 by 36.
QSizeF ListHeader::_textsSize() const
{
    const QFontMetricsF title(titleFont());
    double width = title.horizontalAdvance(_title);
    double height = title.height();
    if (_subtitle) {
        const QFontMetricsF sub(tokens().text.bodySmall.font);
        width = std::max(width, sub.horizontalAdvance(*_subtitle));
        height += sub.height();
    }
    return {width, height};
}

QSize ListHeader::sizeHint() const
{
    const QSizeF texts = _textsSize();
    // Without actions this is an invalid QSize of height -1, so the std::max below settles on the
    // height of the texts.
    const QSize actions = _actions ? _actions->sizeHint() : QSize();
    // With 16 of padding at each side, 120 of text and actions 40 wide, this is 16 + 120 + 36 + 40
    // + 16 = 228.
    const double width = _padding.left() + texts.width() + (_actions ? kActionsSpacing + actions.width() : 0) +
                         _padding.right();
    const double height = _padding.top() + std::max(texts.height(), double(actions.height())) + _padding.bottom();
    return {int(std::ceil(width)), int(std::ceil(height))};
}

// The width may shrink to nothing because paintEvent elides the texts, but the height is kept so
// that no line is cut through.
QSize ListHeader::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ListHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme &t = tokens();
    const QSizeF texts = _textsSize();
    double right = width() - _padding.right();
    if (_actions)
        right = _actions->geometry().left() - kActionsSpacing;
    const QRectF content = QRectF(rect()).marginsRemoved(_padding);
    // A header narrower than its padding and actions would give a negative width, so it is held at
    // 0.
    const double width = std::max(0.0, right - content.left());
    // Centres the lines as one block: with the centre at 30 and lines of 20 and 16, the title
    // starts at 12 and the subtitle at 32.
    double y = content.center().y() - texts.height() / 2;

    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    painter.setFont(title);
    painter.setPen(opacity80(t.colors.onSurfaceVariant));
    painter.drawText(QRectF(content.left(), y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_title, Qt::ElideRight, width));
    if (_subtitle) {
        y += titleMetrics.height();
        const QFontMetricsF sub(t.text.bodySmall.font);
        painter.setFont(t.text.bodySmall.font);
        painter.setPen(t.colors.outline);
        painter.drawText(QRectF(content.left(), y, width, sub.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         sub.elidedText(*_subtitle, Qt::ElideRight, width));
    }
}

QList<QWidget *> generateSection(const QList<QWidget *> &items, const SectionOptions &options)
{
    QList<QWidget *> out;
    if (items.isEmpty())
        return out;
    if (options.title)
        out.append(new ListHeader(*options.title, std::nullopt, {},
                                  options.isFirst ? firstSectionHeaderPadding() : listHeaderPadding()));
    // The divider goes before an item rather than after it, so none trails the last. Three
    // separated items with a title give 1 + 3 + 2 = 6 widgets.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (options.separated && i > 0)
            out.append(new ListDivider);
        out.append(items[i]);
    }
    return out;
}

// A lone item is tested first, since its index 0 is both first and last. In a group of three,
// indexes 0, 1 and 2 give start, middle and end.
ItemPosition itemPositionAt(int index, int count)
{
    if (count <= 1)
        return ItemPosition::startAndEnd;
    if (index == 0)
        return ItemPosition::start;
    if (index == count - 1)
        return ItemPosition::end;
    return ItemPosition::middle;
}

QWidget *generateSectionV2(const QList<QWidget *> &items, const QString &title)
{
    QList<QWidget *> cards;
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        // Each card is rounded a little, the group as a whole more.
        const double top = i == 0 ? kGroupClip : kCardClip;
        // Three items get top and bottom radii of 18 and 4, 4 and 4, then 4 and 18; a lone item
        // gets 18 and 18.
        const double bottom = i == count - 1 ? kGroupClip : kCardClip;
        cards.append(new CommonCard(items[i], {.pressable = false,
                                               .type = CommonCardType::filled,
                                               .radius = 0,
                                               .shape = [top, bottom](const QRectF &box) {
                                                   return roundedSuperellipse(box, top, bottom);
                                               }}));
    }
    return sectionColumn(title, cards, kCardGap);
}

QWidget *generateSectionV3(const QList<QWidget *> &items, const QString &title)
{
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const ItemPosition position = itemPositionAt(i, count);
        // Middle items get no provider: a group of three marks its first and last, and a lone item
        // is marked startAndEnd.
        if (position != ItemPosition::middle)
            ItemPositionProvider::provide(items[i], position);
    }
    return sectionColumn(title, items, 0);
}

QScrollArea *generateListView(const QList<QWidget *> &items)
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, int(kListBottom));
    column->setSpacing(0);
    for (QWidget *item : items)
        column->addWidget(item);
    // Takes up the spare height when the rows are shorter than the viewport, so they stay together
    // at the top.
    column->addStretch(1);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The content goes in after its layout is set, as QScrollArea requires, and belongs to the
    // area from here on.
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    BaseScrollBehavior::apply(area);
    return area;
}

LazyListView *generateListView(int count, std::function<QWidget *(int index)> builder)
{
    // The space below the last row is passed as padding, since this list has no layout to carry a
    // margin. The builder has to be in place before setCount, which builds the rows in view.
    auto *list = new LazyListView(std::move(builder), {0, 0, 0, kListBottom});
    list->setCount(count);
    return list;
}

} // namespace marigold
