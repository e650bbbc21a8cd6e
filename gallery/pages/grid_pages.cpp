// The grid: the dashboard's cards being edited (trembling, with delete
// buttons; drag one over another to reorder), and the add-card catalogue
// packed into eight columns.

#include "gallery.h"

#include "widgets/controls/common_card.h"
#include "widgets/frame/scaffold.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/super_grid.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace marigold::gallery {

namespace {

// Plain character pointers keep this a literal type, so the table below can be constexpr. The
// texts are UTF-8 and become QStrings when a card is built; columns and rows are the card's span
// in grid cells.
struct SampleCard {
    const char *label;
    CommonIcon icon;
    const char *value;
    int columns;
    int rows;
};

// In eight columns the first three cards fill a row exactly, 4 + 2 + 2. All seven take 20 cells,
// so no packing can need fewer than three rows.
constexpr SampleCard kSampleCards[] = {
    {"Network speed", CommonIcon::refresh, "↑ 1.2 MB/s   ↓ 8.4 MB/s", 4, 2},
    {"Outbound mode", CommonIcon::settings, "Rule", 2, 1},
    {"Memory", CommonIcon::check, "84.2 MB", 2, 1},
    {"Traffic", CommonIcon::expandMore, "2.4 GB today", 2, 2},
    {"Intranet IP", CommonIcon::edit, "192.168.1.20", 2, 1},
    {"System proxy", CommonIcon::check, "On", 1, 1},
    {"TUN", CommonIcon::close, "Off", 1, 1},
};

QWidget *valueText(const QString &text)
{
    auto *label = new QLabel(text);
    followTextStyle(label, themedStyle(&TextTheme::titleMedium, &SchemeColors::onSurface));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

// Makes a new widget on each call. The table is used for two grids, and a widget can have only one
// parent, so the cards can't be shared between them.
QWidget *sampleCard(const SampleCard &card)
{
    return new CommonCard(valueText(QString::fromUtf8(card.value)),
                          {.padding = QMarginsF(16, 0, 16, 16),
                           .info = Info{QString::fromUtf8(card.label), card.icon}});
}

QWidget *editableGrid(const GalleryContext &context)
{
    // A width of exactly 600 still counts as narrow and gets four columns; 601 gets eight.
    const bool narrow = context.size.width() <= 600;
    QList<GridItem> items;
    // A span may not exceed the column count. The widest sample is 4, so the limit changes nothing
    // for the present table, but a card of 8 would be cut to 4 in the narrow grid.
    for (const SampleCard &card : kSampleCards)
        items.append({narrow ? std::min(card.columns, 4) : card.columns, card.rows, sampleCard(card)});
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // The grid keeps room for its delete buttons; the padding gives it up.
    const QMargins overhang = SuperGrid::overhang();
    // With a left overhang of 6, for example, the margin is 10 and the cards still start 10 + 6 =
    // 16 from the edge. The bottom margin is not reduced.
    column->setContentsMargins(16 - overhang.left(), 16 - overhang.top(), 16 - overhang.right(), 16);
    column->setSpacing(24);
    column->addWidget(new SuperGrid({.children = items,
                                     .mainAxisSpacing = 16,
                                     .crossAxisSpacing = 16,
                                     .crossAxisCount = narrow ? 4 : 8}));

    // The catalogue of cards to add, as the add sheet packs it.
    QList<GridItem> catalogue;
    // Spans go in uncut, because this grid has eight columns at any window width.
    for (const SampleCard &card : kSampleCards)
        catalogue.append({card.columns, card.rows, sampleCard(card)});
    auto *plain = new Grid({8, 16, 16}, catalogue);
    auto *catalogueBox = new QWidget;
    auto *catalogueColumn = new QVBoxLayout(catalogueBox);
    // The plain grid has no overhang of its own, so the amount taken off the outer margins is
    // added back at the sides: (16 - left) + left = 16. This lines its cards up with those of the
    // grid above.
    catalogueColumn->setContentsMargins(overhang.left(), 0, overhang.right(), 0);
    catalogueColumn->setSpacing(8);
    catalogueColumn->addWidget(caption(QStringLiteral("Add cards")));
    catalogueColumn->addWidget(plain);
    column->addWidget(catalogueBox);
    // Takes up spare height, so both grids stay at the top.
    column->addStretch(1);
    return new CommonScaffold(scrolled(body), {.title = QStringLiteral("Edit dashboard")});
}

const GalleryEntry kGrid{QStringLiteral("grid"), 70, &editableGrid};

} // namespace

} // namespace marigold::gallery
