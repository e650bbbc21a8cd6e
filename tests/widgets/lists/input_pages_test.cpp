// The list and map editors: their entry operations, and the pages pushed on
// a navigator as a settings row pushes them.

#include "support/frame_support.h"

#include "state/container.h"
#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/lists/decoration_list_item.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/lists/editor_entries.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/list_tile.h"
#include "widgets/lists/reorderable_list.h"

#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

using namespace marigold;
using namespace marigold::test;

namespace {

// Checks the list and map editors at two levels: the functions that move, filter and compare
// entries are called directly on values, and the pages are driven through a navigator with clicks
// and dialogs. push() opens a page over the home page and keeps the watched result, which is
// filled in when the page leaves. settle() follows steps that open, close or rebuild something, so
// that later lines see the finished state. Page buttons come and go with the mode, which is why
// the tests ask the page for them again after a change.
EditorEntries texts(const QStringList &items)
{
    return editorEntries(items);
}

// Gives null when the top route is not a dialog, so tests also use it to prove that a dialog has
// closed.
CommonDialog *topDialog(const Navigator &nav)
{
    auto *route = qobject_cast<DialogRoute *>(nav.topRoute());
    return route ? route->dialog() : nullptr;
}

// The assertion ends this helper and not the calling test, and the cast relies on the dialog's
// actions being QAbstractButtons. A label that matches nothing is recorded as a failure, so a
// renamed button can't pass unnoticed.
void press(const Navigator &nav, const QString &label)
{
    CommonDialog *dialog = topDialog(nav);
    ASSERT_NE(dialog, nullptr);
    for (QWidget *action : dialog->actionWidgets()) {
        auto *b = static_cast<QAbstractButton *>(action);
        if (b->text() == label) {
            QTest::mouseClick(b, Qt::LeftButton);
            settle();
            return;
        }
    }
    ADD_FAILURE() << "no button " << label.toStdString();
}

class EditorTest : public FrameTest {
protected:
    // The page pushed over the home page; `result` gets what it closes with.
    template<typename Page>
    Page *push(Page *page)
    {
        Navigator &nav = open(700, 600);
        // A second push replaces the earlier result, so a test that needs both has to copy the
        // pointer first.
        result = watch(nav.push(new CommonRoute(page)));
        settle();
        return page;
    }

    std::shared_ptr<Outcome> result;
};

} // namespace

TEST(EditorEntries, MovesCountPlacesBeforeTheMove)
{
    const EditorEntries abcd = texts({"a", "b", "c", "d"});
    struct Case {
        int from, to;
        QStringList after;
    };
    // The target is a place in the list as it was, so a move down lands one lower once the row is
    // taken out: 1 to 3 leaves a, c, d and inserts b at 2. By the same count 1 to 2 changes
    // nothing, and a source past the end, as in 5 to 0, is ignored.
    for (const Case &c : {Case{1, 3, {"a", "c", "b", "d"}}, Case{0, 4, {"b", "c", "d", "a"}},
                          Case{3, 0, {"d", "a", "b", "c"}}, Case{2, 2, {"a", "b", "c", "d"}},
                          Case{1, 2, {"a", "b", "c", "d"}}, Case{5, 0, {"a", "b", "c", "d"}}})
        EXPECT_EQ(textsOf(movedEntries(abcd, c.from, c.to)), c.after) << c.from << " -> " << c.to;
}

TEST(EditorEntries, InitialDuplicatesKeepTheirFirstPlace)
{
    EXPECT_EQ(textsOf(texts({"b", "a", "b", "c", "a"})), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(textsOf(texts({})), QStringList{});
}

TEST(EditorEntries, KeysAreCheckedForDuplicatesExceptTheirOwn)
{
    const EditorEntries entries = texts({"a", "b"});
    EXPECT_EQ(duplicateKeyError(entries, "c", std::nullopt, "Value"), std::nullopt);
    // The third argument is the value the entry had before editing. Matching it is no clash;
    // otherwise saving an entry unedited would be refused.
    EXPECT_EQ(duplicateKeyError(entries, "b", QString("b"), "Value"), std::nullopt);
    EXPECT_EQ(duplicateKeyError(entries, "a", QString("b"), "Value"), QString("Current Value already exists"));
    EXPECT_EQ(duplicateKeyError(entries, "a", std::nullopt, "Key"), QString("Current Key already exists"));
}

TEST(EditorEntries, SelectAllTogglesAndDeleteKeepsTheRest)
{
    const EditorEntries entries = texts({"a", "b", "c"});
    const QSet<QString> two{"a", "c"};
    // A partial selection is completed and a full one is cleared, so from {a, c} it takes two
    // toggles to reach none.
    const QSet<QString> all = selectAllToggled(two, entries);
    EXPECT_EQ(all, (QSet<QString>{"a", "b", "c"}));
    EXPECT_TRUE(selectAllToggled(all, entries).isEmpty());
    EXPECT_EQ(textsOf(withoutSelected(entries, two)), QStringList{"b"});
    EXPECT_EQ(toggledSelection(two, "a"), QSet<QString>{"c"});
    EXPECT_EQ(toggledSelection(two, "b"), all);
}

TEST_F(EditorTest, LeavingWithoutChangesGivesTheInitialList)
{
    auto *page = push(new ListInputPage(QStringLiteral("Bypass"), {"localhost", "*.lan"}));
    EXPECT_EQ(page->list()->count(), 2);
    EXPECT_EQ(page->resetButton(), nullptr);
    navigator->maybePop();
    settle();
    ASSERT_TRUE(result->done);
    // An unchanged page still hands back its list and not an empty result, so the caller can store
    // it without a special case.
    EXPECT_EQ(result->value->toStringList(), (QStringList{"localhost", "*.lan"}));
}

TEST_F(EditorTest, AListWithDuplicatesOpensCleanedAndUnchanged)
{
    auto *page = push(new ListInputPage(QStringLiteral("DNS"), {"1.1.1.1", "8.8.8.8", "1.1.1.1"}));
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"1.1.1.1", "8.8.8.8"}));
    // The baseline is the cleaned list of two entries. Comparing with the three passed in would
    // report a change, and offer a reset, before the user had done anything.
    EXPECT_FALSE(page->isChanged());
    EXPECT_EQ(page->resetButton(), nullptr);
    navigator->maybePop();
    settle();
    EXPECT_EQ(result->value->toStringList(), (QStringList{"1.1.1.1", "8.8.8.8"}));
}

TEST_F(EditorTest, DraggingARowDownReportsOneMoreAndLandsBelowItsNeighbour)
{
    auto *page = push(new ListInputPage(QStringLiteral("Filters"), {"a", "b", "c", "d"}));
    ReorderableList *list = page->list();
    QSignalSpy moves(list, &ReorderableList::reordered);
    QWidget *b = list->rowAt(1);
    const QPointF grab = b->geometry().center();
    list->startDrag(1, grab);
    EXPECT_NE(ProxyDecoratorProvider::of(list->proxy()), nullptr);
    // Most of a row down: past c, which moved up into b's place, short of d.
    list->dragTo(grab + QPointF(0, 0.8 * b->height()));
    list->drop();
    ASSERT_EQ(moves.size(), 1);
    // Without b the rows a, c, d start at 0, 1 and 2 row heights, and b's top is at 1.8: past c
    // and short of d, so it belongs in slot 2. The signal counts places before the move and
    // therefore says 3, the same count that movedEntries() takes.
    EXPECT_EQ(moves[0], (QList<QVariant>{1, 3}));
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"a", "c", "b", "d"}));
}

TEST_F(EditorTest, ResetIsOfferedOnlyForChangesOutsideSelectionAndPutsTheOriginBack)
{
    auto *page = push(new ListInputPage(QStringLiteral("Hosts"), {"a", "b", "c"}));
    EXPECT_EQ(page->resetButton(), nullptr);
    ASSERT_NE(page->addButton(), nullptr);
    // Here a goes before what was at place 2, giving b, a, c.
    page->reorder(0, 2);
    ASSERT_NE(page->resetButton(), nullptr);
    page->toggleSelected("a");
    // Selection mode swaps reset and add for delete. Leaving it brings reset back below, because
    // the entries still differ from the origin.
    EXPECT_EQ(page->resetButton(), nullptr);
    EXPECT_EQ(page->addButton(), nullptr);
    ASSERT_NE(page->deleteButton(), nullptr);
    page->toggleSelected("a");
    ASSERT_NE(page->resetButton(), nullptr);

    // A cancelled question changes nothing.
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    press(*navigator, QStringLiteral("Cancel"));
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"b", "a", "c"}));
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(topDialog(*navigator)->title(), QStringLiteral("tip"));
    press(*navigator, QStringLiteral("Confirm"));
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"a", "b", "c"}));
    // The button is tied to a comparison with the origin and not to a record of past edits, so it
    // goes once the two are equal again.
    EXPECT_EQ(page->resetButton(), nullptr);
}

TEST_F(EditorTest, EditingKeepsItsOwnValueAndRefusesAnotherExistingOne)
{
    auto *page = push(new ListInputPage(QStringLiteral("Hosts"), {"a", "b"}));
    // Outside selection mode a tap on the row's card opens its editor, here for b.
    QTest::mouseClick(static_cast<DecorationListItem *>(page->list()->rowAt(1))->card()->surface(), Qt::LeftButton);
    settle();
    auto *dialog = qobject_cast<AddDialog *>(topDialog(*navigator));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Edit"));
    EXPECT_EQ(dialog->valueEditor()->text(), QStringLiteral("b"));
    dialog->valueEditor()->setText(QStringLiteral("a"));
    dialog->submit();
    // The refusal shows on the field and leaves the dialog open, so the text can be corrected in
    // place.
    EXPECT_EQ(dialog->valueEditor()->errorText(), QStringLiteral("Current Value already exists"));
    ASSERT_EQ(topDialog(*navigator), dialog); // still open
    // This is the entry's own value, so it passes the duplicate check although it is in the list.
    dialog->valueEditor()->setText(QStringLiteral("b"));
    dialog->submit();
    settle();
    EXPECT_EQ(topDialog(*navigator), nullptr);
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"a", "b"}));

    // Adding appends.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    settle();
    auto *add = qobject_cast<AddDialog *>(topDialog(*navigator));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->title(), QStringLiteral("Add"));
    add->valueEditor()->setText(QStringLiteral("c"));
    add->submit();
    settle();
    EXPECT_EQ(textsOf(page->entries()), (QStringList{"a", "b", "c"}));
}

TEST_F(EditorTest, BackClearsTheSelectionFirstThenLeavesWithTheResult)
{
    auto *page = push(new ListInputPage(QStringLiteral("Hosts"), {"a", "b", "c"}));
    page->reorder(2, 0);
    page->toggleSelected("b");
    EXPECT_TRUE(page->isSelecting());
    // The first back is used up by the selection: the page stays, depth 2 being home and editor,
    // and no result is given yet.
    navigator->maybePop();
    settle();
    EXPECT_FALSE(page->isSelecting());
    EXPECT_FALSE(result->done);
    EXPECT_EQ(navigator->depth(), 2);
    navigator->maybePop();
    settle();
    ASSERT_TRUE(result->done);
    // The earlier move of c from 2 to 0 survives the cleared selection.
    EXPECT_EQ(result->value->toStringList(), (QStringList{"c", "a", "b"}));
}

TEST_F(EditorTest, SelectAllThenDeleteLeavesTheEmptyState)
{
    auto *page = push(new ListInputPage(QStringLiteral("Hosts"), {"a", "b", "c"}));
    page->toggleSelected("a");
    page->toggleSelected("c");
    QTest::mouseClick(page->selectAllButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection(), (QSet<QString>{"a", "b", "c"}));
    // With three of three selected this call clears; the next one selects them again for the tap
    // below.
    page->selectAll();
    EXPECT_FALSE(page->isSelecting());
    page->selectAll();
    // A tap on a row in selection mode selects it rather than editing it.
    QTest::mouseClick(static_cast<DecorationListItem *>(page->list()->rowAt(0))->card()->surface(), Qt::LeftButton);
    settle();
    EXPECT_EQ(topDialog(*navigator), nullptr);
    EXPECT_EQ(page->selection(), (QSet<QString>{"b", "c"}));
    // The tap took a out of the selection, so it goes back in; otherwise one row would be left and
    // the empty state would not show.
    page->toggleSelected("a");
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->entries().isEmpty());
    EXPECT_FALSE(page->isSelecting());
    EXPECT_TRUE(page->showsEmptyState());
}

TEST_F(EditorTest, MapEditorKeepsKeyAndPlaceWhenOnlyTheValueChangesAndRefusesAnExistingKey)
{
    OrderedMap<QString> hosts;
    hosts.insert("a.lan", "10.0.0.1");
    hosts.insert("b.lan", "10.0.0.2");
    auto *page = push(new MapInputPage(QStringLiteral("Hosts"), hosts));
    // The task is detached and not waited for, so that the test can drive the dialog it opens.
    detachTask(page->openEditor(QStringLiteral("a.lan")), "test");
    settle();
    auto *edit = qobject_cast<AddDialog *>(topDialog(*navigator));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->keyEditor(), nullptr);
    EXPECT_EQ(edit->keyEditor()->text(), QStringLiteral("a.lan"));
    edit->valueEditor()->setText(QStringLiteral("10.0.0.9"));
    edit->submit();
    settle();
    EXPECT_EQ(page->entries(), (EditorEntries{{"a.lan", "10.0.0.9"}, {"b.lan", "10.0.0.2"}}));

    // No key means a new entry, so there is no own key to exempt and b.lan counts as a clash.
    detachTask(page->openEditor(std::nullopt), "test");
    settle();
    auto *add = qobject_cast<AddDialog *>(topDialog(*navigator));
    add->keyEditor()->setText(QStringLiteral("b.lan"));
    add->valueEditor()->setText(QStringLiteral("1.2.3.4"));
    add->submit();
    EXPECT_EQ(add->keyEditor()->errorText(), QStringLiteral("Current Key already exists"));
    // Dismissing the refused dialog must add nothing, hence still two entries below.
    navigator->pop();
    settle();
    EXPECT_EQ(page->entries().size(), 2);

    navigator->maybePop();
    settle();
    ASSERT_TRUE(result->done);
    const auto map = result->value->value<OrderedMap<QString>>();
    EXPECT_EQ(map.keys(), (QStringList{"a.lan", "b.lan"}));
    EXPECT_EQ(map.value("a.lan"), QString("10.0.0.9"));
}

TEST_F(EditorTest, TwoEditorsKeepTheirSelectionsApartInTheContainer)
{
    StateContainer container;
    // A page asks for its cell by its own key, so the same item can be selected in one page and
    // not in the other.
    SelectionCellFor cells = [&](const QString &key) -> SelectionCell & {
        return container.cell(valueProvider<QSet<QString>>("items(" + key + ")", QSet<QString>{}, false));
    };
    auto *first = push(new ListInputPage(QStringLiteral("One"), {"a"}, {}, cells));
    // This page is never pushed, so no route takes it and the test deletes it by hand.
    auto *second = new ListInputPage(QStringLiteral("Two"), {"a"}, {}, cells);
    EXPECT_NE(first->selectionKey(), second->selectionKey());
    first->toggleSelected("a");
    EXPECT_TRUE(first->isSelecting());
    EXPECT_FALSE(second->isSelecting());
    EXPECT_TRUE(container.contains("items(" + second->selectionKey() + ")"));
    // Copied out first, because the page can't be asked once it is deleted.
    const QString key = second->selectionKey();
    delete second;
    settle();
    EXPECT_FALSE(container.contains("items(" + key + ")")); // gone with its page
}

TEST_F(EditorTest, ASelectionTapInALongListChangesTheRowsInViewInPlace)
{
    QStringList items;
    for (int i = 0; i < 5000; ++i)
        items.append(QStringLiteral("host-%1.lan").arg(i));
    // An entry of 304 characters among the first rows, where its height can be compared with its
    // neighbour's.
    items[1] = QString(300, QLatin1Char('a')) + QStringLiteral(".lan");
    auto *page = push(new ListInputPage(QStringLiteral("Hosts"), items));
    ReorderableList *list = page->list();
    // A QPointer turns null when its widget is destroyed, which shows below whether a tap rebuilt
    // the rows.
    QList<QPointer<QWidget>> rows;
    list->forEachRow([&](QWidget *row, int) { rows.append(row); });
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LT(rows.size(), 20);
    // The long entry is cut short: every row is as tall as the others.
    EXPECT_EQ(list->rowAt(1)->height(), list->rowAt(0)->height());

    // Meant for rows that are built, so the test scrolls an index into view before asking for it.
    auto rowAt = [&](int index) { return static_cast<SelectedDecorationListItem *>(list->rowAt(index)); };
    QTest::mouseClick(rowAt(2)->checkBox(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection(), QSet<QString>{"host-2.lan"});
    for (const QPointer<QWidget> &row : rows)
        EXPECT_FALSE(row.isNull()); // not built again
    EXPECT_TRUE(rowAt(2)->checkBox()->value());
    EXPECT_FALSE(rowAt(3)->checkBox()->value());
    ASSERT_NE(page->deleteButton(), nullptr);
    // A tap on another row now selects it instead of opening it.
    QTest::mouseClick(rowAt(3)->card()->surface(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection(), (QSet<QString>{"host-2.lan", "host-3.lan"}));
    EXPECT_TRUE(rowAt(3)->checkBox()->value());

    // Rows built later show the selection too, and deleting leaves the rest in order.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settle();
    EXPECT_TRUE(rowAt(4999)->isSelecting());
    page->toggleSelected(QStringLiteral("host-4999.lan"));
    EXPECT_TRUE(rowAt(4999)->checkBox()->value());
    list->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_TRUE(rowAt(2)->checkBox()->value());
    page->deleteSelected();
    settle();
    // 5000 less host-2, host-3 and host-4999. With the first two gone, place 2 falls to host-4.
    EXPECT_EQ(list->count(), 4997);
    EXPECT_FALSE(rowAt(2)->isSelecting());
    EXPECT_EQ(rowAt(2)->tile()->title(), QStringLiteral("host-4.lan"));
}
