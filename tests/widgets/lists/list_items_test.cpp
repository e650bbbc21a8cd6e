// Setting rows with their delegates, section builders and the grouped rows,
// shown on a navigator the way the settings pages show them.

#include "support/frame_support.h"

#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/controls/common_radio.h"
#include "widgets/controls/common_switch.h"
#include "widgets/effects/open_container.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/lists/common_selected_list_item.h"
#include "widgets/lists/decoration_list_item.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/common_theme.h"
#include "widgets/theme/theme_scope.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace marigold;
using namespace marigold::test;

namespace {

// What a row's change callback heard, in order.
template<typename T>
struct Heard {
    QList<T> values;
    auto sink()
    {
        // The callback keeps the address of this object, so a Heard must stay where it is for as
        // long as a row can call it.
        return [this](T value) { values.append(std::move(value)); };
    }
};

// ADD_FAILURE records the problem but lets the test run on, so the caller gets null both without a
// dialog and without a matching label. The search compares visible texts and relies on the
// dialog's actions being QAbstractButtons.
QAbstractButton *dialogButton(const Navigator &nav, const QString &label)
{
    auto *route = qobject_cast<DialogRoute *>(nav.topRoute());
    if (!route) {
        ADD_FAILURE() << "no dialog on top";
        return nullptr;
    }
    for (QWidget *action : route->dialog()->actionWidgets()) {
        auto *b = static_cast<QAbstractButton *>(action);
        if (b->text() == label)
            return b;
    }
    ADD_FAILURE() << "no button " << label.toStdString();
    return nullptr;
}

// Shows `item` as the only content of a page on the navigator's home.
template<typename W>
W *place(QWidget *home, W *item)
{
    // A second call reuses the layout, so its item joins the earlier ones instead of replacing
    // them, and home becomes its parent and owner. settle() lets the layout run, which gives the
    // item the size that clicks and height checks depend on.
    auto *layout = home->layout() ? home->layout() : new QVBoxLayout(home);
    layout->addWidget(item);
    settle();
    return item;
}

} // namespace

TEST(ListTileLayout, PlacesThePartsAndGrowsWithTheTexts)
{
    ListTileMetrics m;
    m.contentPadding = {16, 0, 8, 0};
    const ListTileLayout one = listTileLayout(400, m, {24, 24}, {200, 24}, {}, {52, 40});
    EXPECT_EQ(one.height, 56); // one line: the minimum height
    // Both side parts are centred in the height of 56: (56 - 24) / 2 = 16 for the leading one and
    // (56 - 40) / 2 = 8 for the trailing one, whose left edge is 400 - 8 - 52 = 340.
    EXPECT_EQ(one.leading, QRectF(16, 16, 24, 24));
    EXPECT_EQ(one.trailing, QRectF(340, 8, 52, 40));
    // Texts start after the leading part and the gap, and stop a gap before the trailing part.
    EXPECT_EQ(one.title, QRectF(56, 16, 400 - 56 - 8 - 52 - 16, 24));

    const ListTileLayout two = listTileLayout(400, m, {}, {100, 24}, {100, 20}, {});
    // The texts need 24 + 20 = 44, less than the two-line minimum of 72. They are stacked without
    // a gap, so the title's top and the subtitle's bottom are exactly 44 apart.
    EXPECT_EQ(two.height, 72);
    EXPECT_EQ(two.title.top() + 44, two.subtitle.bottom());

    // Both lower limits have to go before the height follows the text alone, 24 for this title.
    m.minTileHeight = 0;
    m.minVerticalPadding = 0;
    EXPECT_EQ(listTileLayout(400, m, {}, {100, 24}, {}, {}).height, 24); // the dashboard's mode rows
    m.minVerticalPadding = 12;
    // With padding back and no minimum height the texts decide: 24 + 40 + 2 * 12 = 88.
    EXPECT_EQ(listTileLayout(400, m, {}, {100, 24}, {100, 40}, {}).height, 88);
}

TEST_F(FrameTest, SwitchRowTurnsARowTapIntoTheOppositeValueAndTheSwitchSpeaksForItself)
{
    open(600, 400);
    Heard<bool> heard;
    auto *row = place(home, new ListItem({.title = QStringLiteral("Allow LAN"),
                                          .subtitle = QStringLiteral("Accept connections from the network"),
                                          .delegate = SwitchDelegate{.value = true, .onChanged = heard.sink()}}));
    ASSERT_NE(row->switchControl(), nullptr);
    EXPECT_TRUE(row->switchControl()->value());
    // This point is on the text side, clear of the switch, so the row itself takes the tap and
    // reports the opposite of true.
    click(row->tile(), {40, row->tile()->height() / 2});
    EXPECT_EQ(heard.values, QList<bool>{false});
    // The switch handles its own click. If the row reacted to it as well, the list would hold a
    // third value.
    click(row->switchControl());
    EXPECT_EQ(heard.values, (QList<bool>{false, false})); // once, the switch's new value
    // The row shows what it was built with until its owner rebuilds it.
    EXPECT_TRUE(row->switchControl()->value());
}

TEST_F(FrameTest, InputRowReportsTheTextTheResetValueOrNothing)
{
    Navigator &nav = open(600, 400);
    Heard<std::optional<QString>> heard;
    auto *row = place(home, new ListItem({.title = QStringLiteral("Port"),
                                          .delegate = InputDelegate{.title = QStringLiteral("Port"),
                                                                    .value = QStringLiteral("7890"),
                                                                    .onChanged = heard.sink(),
                                                                    .resetValue = QStringLiteral("1080")}}));
    click(row->tile());
    // Home and the dialog: the input row opens its editor as a route on the same navigator.
    ASSERT_EQ(nav.depth(), 2);
    click(dialogButton(nav, QStringLiteral("Reset")));
    click(row->tile());
    click(dialogButton(nav, QStringLiteral("Submit")));
    click(row->tile());
    nav.pop(); // dismissed
    settle();
    // Reset gives the delegate's reset value, Submit the text as it stands, and a plain pop an
    // empty optional. Dismissal therefore still calls the owner, which has to tell it apart from a
    // real text.
    EXPECT_EQ(heard.values, (QList<std::optional<QString>>{QStringLiteral("1080"), QStringLiteral("7890"), std::nullopt}));

    // Without a reset value the dialog offers Cancel: nothing again.
    Heard<std::optional<QString>> cancelled;
    auto *plain = place(home, new ListItem({.title = QStringLiteral("Name"),
                                            .delegate = InputDelegate{.title = QStringLiteral("Name"),
                                                                      .value = QStringLiteral("a"),
                                                                      .onChanged = cancelled.sink()}}));
    click(plain->tile());
    click(dialogButton(nav, QStringLiteral("Cancel")));
    EXPECT_EQ(cancelled.values, QList<std::optional<QString>>{std::nullopt});
}

TEST_F(FrameTest, OptionsRowReportsTheChoiceOrNothing)
{
    Navigator &nav = open(600, 500);
    Heard<std::optional<int>> heard;
    auto *row = place(home, new ListItem({.title = QStringLiteral("Log level"),
                                          .delegate = OptionsDelegate::of<int>(
                                              {1, 2, 3}, QStringLiteral("Log level"), 2,
                                              [](const int &v) { return QString::number(v); }, heard.sink())}));
    click(row->tile());
    auto *dialog = qobject_cast<OptionsDialog *>(qobject_cast<DialogRoute *>(nav.topRoute())->dialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows().size(), 3);
    // Row 2 is the third option: the callback gets its value 3, not the row number or the label
    // made for display.
    click(dialog->rows()[2]);
    click(row->tile());
    nav.pop();
    settle();
    // Closing without a choice reports an empty optional and not the current value 2, so the owner
    // can tell it from choosing 2 again.
    EXPECT_EQ(heard.values, (QList<std::optional<int>>{3, std::nullopt}));
}

TEST_F(FrameTest, OpenRowPushesAFullPageOutsideTheMobileViewAndPassesItsResult)
{
    Navigator &nav = open(1000, 600);
    QList<RouteResult> heard;
    // The view mode is given as a function, so the test picks it without resizing the window. The
    // width limit and the blur are set to show that the desktop view still gets a full page with
    // them.
    auto *row = place(home, new ListItem({.title = QStringLiteral("Hosts"),
                                          .delegate = OpenDelegate{.page = [](QWidget *) { return new QLabel("page"); },
                                                                   .maxWidth = 300,
                                                                   .blur = true,
                                                                   .onChanged = [&](RouteResult r) { heard.append(r); },
                                                                   .viewMode = [] { return ViewMode::desktop; }}}));
    click(row->tile());
    ASSERT_EQ(nav.depth(), 2);
    EXPECT_TRUE(nav.topRoute()->opaque()); // a page, never a side sheet
    nav.pop(QVariant(7));
    settle();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0], RouteResult(QVariant(7)));

    // In the mobile view the page grows out of the row, and its result comes back the same way.
    auto *mobile = place(home, new ListItem({.title = QStringLiteral("DNS"),
                                             .delegate = OpenDelegate{.page = [](QWidget *) { return new QLabel("dns"); },
                                                                      .onChanged = [&](RouteResult r) { heard.append(r); },
                                                                      .viewMode = [] { return ViewMode::mobile; }}}));
    click(mobile->tile());
    // The route type is what differs from the desktop case; for the owner both end the same way,
    // with one call that carries the popped value.
    ASSERT_NE(qobject_cast<OpenContainerRoute *>(nav.topRoute()), nullptr);
    nav.pop(QVariant(8));
    settle();
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[1], RouteResult(QVariant(8)));

    // In a list the open row is as high as its tile says, like any other row.
    auto *listed = new ListItem({.title = QStringLiteral("Hosts"), .delegate = OpenDelegate{}});
    // The open row here has no page to show, which is enough because it is laid out and not
    // tapped.
    QWidget *view = place(home, generateListView(generateSection({new ListItem({.title = QStringLiteral("x")}), listed})));
    EXPECT_EQ(listed->height(), listed->tile()->heightForWidth(listed->width()));
    // Keeps the comparison above from passing with both heights at 0.
    EXPECT_GT(listed->height(), 0);
    delete view;

    // Without a change callback the page opens and closes all the same.
    auto *quiet = place(home, new ListItem({.title = QStringLiteral("About"),
                                            .delegate = OpenDelegate{.page = [](QWidget *) { return new QLabel("x"); }}}));
    // The delegate has no onChanged here, so closing the page must cope with an empty callback.
    click(quiet->tile());
    ASSERT_EQ(nav.depth(), 2);
    nav.pop();
    settle();
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(FrameTest, RadioRowsTakeTheirStateFromTheGroupAndTapsFromTheirDelegate)
{
    open(600, 400);
    QList<std::optional<QVariant>> asked;
    int taps = 0;
    auto *list = new QWidget;
    // The group sits on the list widget, and the radios below it take their state from it. A click
    // makes it report the value asked for; its own value stays until setValue() is called.
    RadioGroup *group = RadioGroup::provide(list, QStringLiteral("b"), [&](std::optional<QVariant> v) { asked.append(v); });
    auto *column = new QVBoxLayout(list);
    QList<ListItem *> rows;
    for (const QString &value : {QStringLiteral("a"), QStringLiteral("b")}) {
        rows.append(new ListItem({.title = value, .delegate = RadioDelegate{.value = value, .onTap = [&] { ++taps; }}}));
        column->addWidget(rows.last());
    }
    place(home, list);
    EXPECT_FALSE(rows[0]->radio()->isSelected());
    EXPECT_TRUE(rows[1]->radio()->isSelected());
    // A tap beside the radio runs the delegate's callback and leaves the group out of it.
    click(rows[0]->tile(), {200, rows[0]->tile()->height() / 2});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(asked.isEmpty());
    click(rows[0]->radio());
    // The request for a was reported but not applied, so b is still the chosen one and this click
    // asks for no value at all.
    click(rows[1]->radio()); // the chosen one again: toggled off
    EXPECT_EQ(asked, (QList<std::optional<QVariant>>{QVariant(QStringLiteral("a")), std::nullopt}));
    // One call on the group updates both rows in place, without a click or a rebuild.
    group->setValue(QStringLiteral("a"));
    EXPECT_TRUE(rows[0]->radio()->isSelected());
    EXPECT_FALSE(rows[1]->radio()->isSelected());
}

TEST_F(FrameTest, PlainRowIsTappableOnlyWithACallback)
{
    open(600, 400);
    int taps = 0;
    auto *tappable = place(home, new ListItem({.title = QStringLiteral("Check"), .onTap = [&] { ++taps; }}));
    auto *inert = place(home, new ListItem({.title = QStringLiteral("Version")}));
    click(tappable->tile());
    // The inert row has no callback, so the single tap counted below comes from the first row.
    click(inert->tile());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(inert->tile()->isTappable());
}

TEST(Sections, GenerateSectionHeadsAndSeparatesItsItems)
{
    QWidget owner; // keeps the made parts
    auto parts = [&](int n) {
        QList<QWidget *> items;
        for (int i = 0; i < n; ++i)
            items.append(new QLabel(QString::number(i), &owner));
        return items;
    };
    // A title without items gives nothing, so a page can pass an empty group and not end up with a
    // lone header.
    EXPECT_TRUE(generateSection({}, {.title = QStringLiteral("General")}).isEmpty());

    const QList<QWidget *> one = generateSection(parts(1), {.title = QStringLiteral("General")});
    ASSERT_EQ(one.size(), 2); // header and item, no divider
    auto *header = qobject_cast<ListHeader *>(one[0]);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->title(), QStringLiteral("General"));
    EXPECT_EQ(header->padding(), listHeaderPadding());

    const QList<QWidget *> three = generateSection(parts(3), {.isFirst = true, .title = QStringLiteral("Top")});
    // Header, item, divider, item, divider, item: the dividers fall at 2 and 4, and none follows
    // the last item.
    ASSERT_EQ(three.size(), 6);
    EXPECT_NE(qobject_cast<ListDivider *>(three[2]), nullptr);
    EXPECT_NE(qobject_cast<ListDivider *>(three[4]), nullptr);
    QMarginsF first = listHeaderPadding();
    // Being first changes the top padding; the other three sides stay as in any other header.
    first.setTop(ap(8));
    EXPECT_EQ(qobject_cast<ListHeader *>(three[0])->padding(), first);

    EXPECT_EQ(generateSection(parts(3), {.separated = false}).size(), 3); // no title, no dividers
    // The labels belong to owner, which deletes them when the test ends. Parts without a parent,
    // such as a header or divider made by the builder, have to be deleted here.
    for (QWidget *w : one + three)
        if (!w->parent())
            delete w;
}

TEST(Sections, PositionsInAGroup)
{
    using P = ItemPosition;
    // A lone item is both ends at once and has a value of its own; the middle value first appears
    // with three items.
    EXPECT_EQ(itemPositionAt(0, 1), P::startAndEnd);
    EXPECT_EQ((QList<P>{itemPositionAt(0, 2), itemPositionAt(1, 2)}), (QList<P>{P::start, P::end}));
    EXPECT_EQ((QList<P>{itemPositionAt(0, 3), itemPositionAt(1, 3), itemPositionAt(2, 3)}),
              (QList<P>{P::start, P::middle, P::end}));
}

TEST_F(FrameTest, SectionV3RoundsOnlyTheGroupsOuterCorners)
{
    open(600, 700);
    // The fields are the top radius, the bottom radius and the divider flag. A row has a divider
    // when another follows it, so the last row and a lone one go without.
    const DecorationShape top{24, 0, true}, middle{0, 0, true}, bottom{0, 24, false}, alone{24, 24, false};
    struct Case {
        int count;
        QList<DecorationShape> shapes;
    };
    for (const Case &c : {Case{1, {alone}}, Case{2, {top, bottom}}, Case{3, {top, middle, bottom}}}) {
        QList<QWidget *> items;
        QList<DecorationListItem *> rows;
        for (int i = 0; i < c.count; ++i) {
            rows.append(new DecorationListItem({.title = QString::number(i)}));
            items.append(rows.last());
        }
        QWidget *section = place(home, generateSectionV3(items, QStringLiteral("Group")));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(rows[i]->shape(), c.shapes[i]) << c.count << " items, row " << i;
            EXPECT_EQ(rows[i]->showsDivider(), c.shapes[i].divider);
        }
        // Removed before the next case, or the sections would pile up in home's layout.
        delete section;
    }
    // Without any items there is no header either.
    QWidget *empty = generateSectionV3({}, QStringLiteral("Group"));
    EXPECT_EQ(empty->findChild<ListHeader *>(), nullptr);
    delete empty;
}

TEST_F(FrameTest, DecorationRowInErrorOrDraggedDropsItsDividerAndTheCopyTakesNoTap)
{
    open(600, 400);
    int taps = 0;
    auto *error = new DecorationListItem({.title = QStringLiteral("bad"), .onTap = [&] { ++taps; }, .error = true});
    // The first row of a group normally shows a divider, as the section test above expects, so its
    // absence here is due to the error.
    ItemPositionProvider::provide(error, ItemPosition::start);
    place(home, error);
    EXPECT_FALSE(error->showsDivider());
    EXPECT_EQ(error->card()->look().foreground, tokens().colors.error);

    auto *copy = new DecorationListItem({.title = QStringLiteral("moving"), .onTap = [&] { ++taps; }});
    ItemPositionProvider::provide(copy, ItemPosition::startAndEnd);
    // Marks this row as the copy that follows the pointer, which overrides the 24 radii that a
    // lone row would otherwise have.
    ProxyDecoratorProvider::provide(copy);
    place(home, copy);
    EXPECT_EQ(copy->shape(), (DecorationShape{0, 0, false}));
    // The copy is clicked while taps is still 0, so a stray call would show. The click on the
    // other row then proves that an error alone does not stop taps.
    click(copy->card()->surface());
    EXPECT_EQ(taps, 0);
    click(error->card()->surface());
    EXPECT_EQ(taps, 1);
}

TEST_F(FrameTest, SelectedDecorationRowTapsOpenOutsideSelectionModeAndTheCheckBoxSelects)
{
    open(600, 400);
    int taps = 0, selects = 0;
    // Both modes share the two counters, so the pairs below are running totals with taps first: a
    // click that reached two callbacks would raise both numbers.
    auto make = [&](bool selecting) {
        return place(home, new SelectedDecorationListItem({.isSelecting = selecting,
                                                           .title = QStringLiteral("row"),
                                                           .onSelected = [&] { ++selects; },
                                                           .onTap = [&] { ++taps; }}));
    };
    auto *normal = make(false);
    click(normal->card()->surface(), {30, 20});
    EXPECT_EQ((std::pair{taps, selects}), (std::pair{1, 0}));
    click(normal->checkBox());
    EXPECT_EQ((std::pair{taps, selects}), (std::pair{1, 1}));
    auto *selecting = make(true);
    // In selection mode the same spot on the card selects, so the second number grows while taps
    // stays at 1.
    click(selecting->card()->surface(), {30, 20});
    EXPECT_EQ((std::pair{taps, selects}), (std::pair{1, 2}));
}

TEST_F(FrameTest, CommonSelectedRowSelectsWithItsCheckBoxAndPressesWithTheCard)
{
    open(600, 400);
    int presses = 0, selects = 0;
    // The first callback belongs to the check box and the second to the card. Both take no
    // arguments, so swapping them would still compile.
    auto *row = place(home, new CommonSelectedListItem(true, QStringLiteral("Rule"), [&] { ++selects; },
                                                       [&] { ++presses; }));
    EXPECT_TRUE(row->checkBox()->value());
    EXPECT_TRUE(row->card()->props().selected);
    // Being selected does not change what the card does: it still presses, unlike
    // SelectedDecorationListItem in selection mode. The check box click that follows must not
    // reach the card, or presses would be 2.
    click(row->card()->surface(), {30, 20});
    click(row->checkBox());
    EXPECT_EQ((std::pair{presses, selects}), (std::pair{1, 1}));
}
