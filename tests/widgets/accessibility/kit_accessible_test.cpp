// What assistive technology reads from the kit: roles, names and states, the
// press actions, the parts left out of the tree, and the changes announced.

#include "support/accessible_desktop.h"
#include "support/frame_support.h"
#include "support/run_task.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/common_radio.h"
#include "widgets/controls/common_switch.h"
#include "widgets/controls/text_field.h"
#include "widgets/effects/cross_slide.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/sheets.h"
#include "widgets/layout/hideable.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_tile.h"
#include "widgets/menus/popup_menu.h"
#include "widgets/menus/tab_bar.h"

#include <QAccessible>
#include <QProcess>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace marigold;
using namespace marigold::test;

namespace {

// Qt keeps the interface it returns in its own cache, so the tests hold it as a borrowed pointer
// and never delete it. The answer can be null for an object that has no interface.
QAccessibleInterface *of(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Goes through child(i) by index, so it sees just what an assistive technology would count. The
// order is the order of the tree, and a child without a QObject behind it would show up as a null
// entry.
QObjectList childObjects(QAccessibleInterface *iface)
{
    QObjectList out;
    for (int i = 0; i < iface->childCount(); ++i)
        out.append(iface->child(i)->object());
    return out;
}

// The events sent while it lives, as a listening assistive technology gets
// them. Qt sends none while no assistive technology listens: see
// `onAnAccessibleDesktop`.
class EventLog {
public:
    // The log is made current before the handler goes in, so an event that arrives at once already
    // finds it. There is one handler and one current log, so two logs must not live at the same
    // time.
    EventLog()
    {
        _current = this;
        // Qt takes a plain function pointer here, which means the lambda cannot capture `this` and
        // has to reach the log through the static pointer.
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (!_current)
                return;
            // The event is only lent for the length of this call, so its fields are copied out.
            // `changed` starts with no flag set and stays that way for every type but
            // StateChanged.
            Entry entry{event->object(), event->type(), event->child(), {}};
            // The type is checked first because only a state change event may be cast to the class
            // that carries the changed flags.
            if (event->type() == QAccessible::StateChanged)
                entry.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
            _current->entries.append(entry);
        });
    }
    // Takes the handler out before the pointer is cleared; later events no longer reach a log that
    // is gone.
    ~EventLog()
    {
        QAccessible::installUpdateHandler(nullptr);
        _current = nullptr;
    }

    struct Entry {
        QObject *object;
        QAccessible::Event type;
        int child;
        QAccessible::State changed;
    };
    QList<Entry> entries;

    // The children (-1: the object itself) whose state change had the flag.
    [[nodiscard]] QList<int> stateChanges(QObject *object,
                                          const std::function<bool(const QAccessible::State &)> &flag) const
    {
        // The same child appears once for each matching event, in the order sent. That is what
        // lets a test tell one announcement from two.
        QList<int> children;
        for (const Entry &e : entries) {
            // The flag is looked up in what changed, not in the new state, so turning on and
            // turning off both match. A choice that moves from segment 0 to segment 1 therefore
            // gives both children.
            if (e.object == object && e.type == QAccessible::StateChanged && flag(e.changed))
                children.append(e.child);
        }
        return children;
    }
    [[nodiscard]] bool has(QObject *object, QAccessible::Event type) const
    {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&](const Entry &e) { return e.object == object && e.type == type; });
    }

private:
    static inline EventLog *_current = nullptr;
};

// A function rather than a pointer to the member, because the flags of QAccessible::State are
// bit-fields and C++ has no pointers to those.
bool checked(const QAccessible::State &state)
{
    return state.checked;
}

bool selected(const QAccessible::State &state)
{
    return state.selected;
}

// Marks the inner run. Without it the inner process would take the outer path again and start yet
// another process. Only its presence is looked at, not its value.
constexpr const char *kOnDesktop = "MARIGOLD_TEST_ON_ACCESSIBLE_DESKTOP";

// Runs the test again in a process of its own on an X server with the
// accessibility bus, where Qt's bridge listens and so sends its events;
// true there, once the bridge is on. Here it waits for that run.
bool onAnAccessibleDesktop()
{
    // The inner run. The bridge may come up some time after the process starts, so its state is
    // polled for up to 20 seconds.
    if (qEnvironmentVariableIsSet(kOnDesktop))
        return test::waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(20));
    if (!test::AccessibleDesktop::available()) {
        ADD_FAILURE() << "the accessibility bus (at-spi2-core) is missing";
        return false;
    }
    // Declared before the process that uses it, so it is destroyed after that process and the
    // display and bus stay up for the whole inner run.
    test::AccessibleDesktop desktop;
    EXPECT_TRUE(desktop.started());
    // The test that is running names itself, so the filter below picks exactly that one and the
    // helper works from any test.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = desktop.environment();
    env.insert(QString::fromLatin1(kOnDesktop), QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    // Error output goes into the same channel, so the one readAll() below holds everything a
    // failure message needs.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    // Blocks for at most 120 seconds, well above the 20 the inner run may spend waiting for the
    // bridge.
    const bool finished = run.waitForFinished(120000);
    const QByteArray out = run.readAll();
    // A crash, a time-out and failed expectations each end up here, with the whole inner output as
    // the message.
    EXPECT_TRUE(finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) << out.toStdString();
    // The exit code alone is not enough: Google Test also ends with 0 by default when the filter
    // matches nothing. The summary line proves that one test ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    // False even after a good run: the expectations were checked in the other process, and the
    // caller has to return here, where its events would not be sent.
    return false;
}

} // namespace

// Builds one widget of each kind, then checks them against a table, so a new control needs a
// widget and a row. Texts come from different places: a label, a tool tip, an explicit accessible
// name, or the title of the row around the control.
TEST_F(FrameTest, ControlsHaveTheirRoleNameAndState)
{
    // The window is on the stack and owns what its layout takes in, so the widgets made with `new`
    // go with it. The dialog is not in the layout and has to be deleted separately.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *button = new CommonButton(QStringLiteral("Save"));
    auto *icon = new CommonIconButton(CommonIcon::refresh);
    icon->setToolTip(QStringLiteral("Refresh"));
    auto *row = new ListItem({.title = QStringLiteral("System proxy"),
                              .subtitle = QStringLiteral("Set the proxy of the system"),
                              .delegate = SwitchDelegate{.value = true}});
    auto *tile = new ListTile({.title = QStringLiteral("Profiles"), .subtitle = QStringLiteral("3 profiles")});
    tile->setTappable(true);
    auto *check = new CommonCheckBox(false);
    check->setAccessibleName(QStringLiteral("Remember me"));
    auto *radio = new CommonRadio(true);
    radio->setAccessibleName(QStringLiteral("Global"));
    auto *field = new CommonTextField({.labelText = QStringLiteral("Port"), .hintText = QStringLiteral("1 to 65535")});
    auto *chart = new DonutChart;
    chart->setData({{.value = 1}, {.value = 3}});
    for (QWidget *w : QList<QWidget *>{button, icon, row, tile, check, radio, field, chart})
        column->addWidget(w);
    auto *dialog = new CommonDialog(QStringLiteral("Rename"));
    window.show();
    settle();

    struct Case {
        const char *what;
        QObject *object;
        QAccessible::Role role;
        QString name;
        QString description;
        // Three cases in one field: no value means the control is not checkable at all, false
        // means checkable and off, true means checkable and on.
        std::optional<bool> checked;
    };
    const Case cases[] = {
        {"button: its label", button, QAccessible::Button, QStringLiteral("Save"), {}, std::nullopt},
        {"icon button: its tool tip", icon, QAccessible::Button, QStringLiteral("Refresh"), {}, std::nullopt},
        {"a row's switch: the row's title", row->switchControl(), QAccessible::CheckBox, QStringLiteral("System proxy"),
         {}, true},
        {"list row: title and subtitle", tile, QAccessible::ListItem, QStringLiteral("Profiles"),
         QStringLiteral("3 profiles"), std::nullopt},
        {"check box", check, QAccessible::CheckBox, QStringLiteral("Remember me"), {}, false},
        {"radio", radio, QAccessible::RadioButton, QStringLiteral("Global"), {}, true},
        {"text field: its editor", field->editor(), QAccessible::EditableText, QStringLiteral("Port"),
         QStringLiteral("1 to 65535"), std::nullopt},
        {"dialog: its title", dialog, QAccessible::Dialog, QStringLiteral("Rename"), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface *iface = of(c.object);
        // Has to be an ASSERT: the lines below go through the pointer.
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_EQ(iface->text(QAccessible::Description), c.description);
        EXPECT_EQ(iface->state().checkable, c.checked.has_value());
        // Tests whether a state is expected, not whether it is true, so the unchecked check box is
        // compared too. The one-bit field is turned into a bool to compare like with like.
        if (c.checked)
            EXPECT_EQ(bool(iface->state().checked), *c.checked);
    }

    // A chart tells its values as text.
    EXPECT_EQ(of(chart)->role(), QAccessible::Chart);
    // The values 1 and 3 add up to 4, so the shares are 1/4 and 3/4.
    EXPECT_EQ(of(chart)->text(QAccessible::Value), QStringLiteral("25%, 75%"));

    // A field's error is read with it.
    auto *url = new CommonTextField({.labelText = QStringLiteral("URL"),
                                     .validator = [](const QString &) { return QStringLiteral("Not a valid address"); }});
    column->addWidget(url);
    // The validator refuses whatever is in the field, so this call always brings up the error. The
    // field has no hint text, so the description can only be the error.
    url->validate();
    EXPECT_EQ(of(url->editor())->text(QAccessible::Description), QStringLiteral("Not a valid address"));
    // It has no parent, so nothing else would free it.
    delete dialog;
}

TEST_F(FrameTest, PressActionsPressAndATileWithoutATapHasNone)
{
    CommonButton button(QStringLiteral("Go"));
    int pressed = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++pressed; });
    // Fetched once and used again after the button is disabled, so both presses go through the
    // same interface and only the enabled state differs.
    QAccessibleActionInterface *actions = of(&button)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
    // The press must be ignored now: the count stays at 1 instead of going to 2.
    button.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);

    ListTile tile({.title = QStringLiteral("Version")});
    // The tile has an action interface in both states, since it is used here without a check. What
    // changes with tappable is the list of names, which is asked for anew each time.
    EXPECT_FALSE(of(&tile)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    tile.setTappable(true);
    EXPECT_TRUE(of(&tile)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(FrameTest, ASwitchAsksThroughItsActions)
{
    CommonSwitch toggle(false);
    toggle.setAccessibleName(QStringLiteral("TUN"));
    // The owner decides: it sets the value it was asked for.
    QObject::connect(&toggle, &ValueToggle::changed, &toggle, &ValueToggle::setValue);
    QAccessibleInterface *iface = of(&toggle);
    // The action only asks: it leads to changed(true), and the connection above answers with
    // setValue(true). Without that connection the value would not follow the request.
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle.value());
    EXPECT_TRUE(iface->state().checked);
    // Press does the same as toggle, this time from on to off.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(iface->state().checked);
}

TEST_F(FrameTest, TabBarSegmentsArePageTabsSelectedByTheGroupValueAndPressedWhenEnabled)
{
    QList<QVariant> reported;
    // The callback needs the bar while the bar's own constructor arguments are still being
    // written, so it goes through this pointer. It is null until the constructor returns, and the
    // callback must not run before then.
    CommonTabBar *bar = nullptr;
    CommonTabBar owned({.children = {{QStringLiteral("rule"), QStringLiteral("Rule")},
                                     {QStringLiteral("global"), QStringLiteral("Global")},
                                     {QStringLiteral("direct"), QStringLiteral("Direct")}},
                        .disabledChildren = {QStringLiteral("direct")},
                        .groupValue = QStringLiteral("rule"),
                        .onValueChanged =
                            [&](const QVariant &key) {
                                // Records just the choices reported by the bar, so a press that is
                                // refused leaves the list as it was.
                                reported.append(key);
                                bar->setGroupValue(key); // the owner takes the choice
                            }});
    bar = &owned;
    bar->setAccessibleName(QStringLiteral("Mode"));
    // The segments need a real size and a place on screen before their rectangles and the hit test
    // below can be compared.
    bar->resize(bar->sizeHint());
    bar->show();
    settle();

    QAccessibleInterface *iface = of(bar);
    EXPECT_EQ(iface->role(), QAccessible::PageTabList);
    ASSERT_EQ(iface->childCount(), 3);
    // Asks the bar again on each call. The pointer comparisons below thus also require that the
    // bar hands out the same interface for the same segment every time.
    const auto segment = [&](int i) { return iface->child(i); };
    EXPECT_EQ(segment(1)->role(), QAccessible::PageTab);
    EXPECT_EQ(segment(1)->text(QAccessible::Name), QStringLiteral("Global"));
    // indexOfChild() and parent() have to undo child(), or a reader could walk down to a segment
    // and not find its way back.
    EXPECT_EQ(iface->indexOfChild(segment(2)), 2);
    EXPECT_EQ(segment(2)->parent(), iface);
    EXPECT_TRUE(segment(0)->state().selected);
    EXPECT_FALSE(segment(1)->state().selected);
    EXPECT_TRUE(segment(2)->state().disabled);
    // Each segment is where it is drawn.
    EXPECT_EQ(segment(1)->rect().topLeft(), bar->mapToGlobal(bar->segmentRect(QStringLiteral("global")).toRect().topLeft()));
    // The hit test takes screen coordinates, as rect() gives them, so the centre of a segment must
    // lead back to that segment.
    EXPECT_EQ(iface->childAt(segment(1)->rect().center().x(), segment(1)->rect().center().y()), segment(1));

    // The press goes through the callback, which sets the group value; only then does the
    // selection move from segment 0 to segment 1.
    segment(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reported, QList<QVariant>{QStringLiteral("global")});
    EXPECT_TRUE(segment(1)->state().selected);
    EXPECT_FALSE(segment(0)->state().selected);

    // A disabled segment's press does nothing.
    segment(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Still the single report from the press on segment 1, and the selection has not moved either.
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(segment(1)->state().selected);

    // The keyboard's segment is the focused one.
    bar->setFocus(Qt::TabFocusReason);
    settle();
    // Finds the focused segment by its key and gives -1 when none has that key. The ASSERT below
    // stops the test before -1 is used as an index.
    const auto focusedIndex = [&] {
        for (int i = 0; i < 3; ++i) {
            if (bar->segments()[i].key == bar->focusedKey())
                return i;
        }
        return -1;
    };
    ASSERT_GE(focusedIndex(), 0);
    EXPECT_EQ(iface->focusChild(), segment(focusedIndex()));
    // Home first, so the result does not depend on which segment the focus came in on: Home goes
    // to 0, Right to 1.
    QTest::keyClick(bar, Qt::Key_Home);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(focusedIndex(), 1);
    EXPECT_EQ(iface->focusChild(), segment(1));
    EXPECT_TRUE(segment(1)->state().focused);
    EXPECT_FALSE(segment(0)->state().focused);
}

TEST_F(FrameTest, AHiddenChildAndTheCoveredChildOfACrossSlideAreLeftOutOfTheTree)
{
    auto *inside = new CommonButton(QStringLiteral("Inside"));
    Hideable hideable(inside);
    hideable.resize(200, 60);
    hideable.show();
    settle();
    EXPECT_EQ(childObjects(of(&hideable)), QObjectList{inside});
    // The button still exists and still has an interface of its own. It is the container that
    // stops listing it, and indexOfChild() has to agree with that and answer -1.
    hideable.setChildVisible(false);
    EXPECT_TRUE(childObjects(of(&hideable)).isEmpty());
    EXPECT_EQ(of(&hideable)->indexOfChild(of(inside)), -1);
    hideable.setChildVisible(true);
    // The child is set visible again, but a placeholder size keeps it out of the tree all the
    // same. Both conditions have to hold before it is listed.
    hideable.setPlaceholderSize(QSize(200, 60));
    EXPECT_TRUE(childObjects(of(&hideable)).isEmpty());
    hideable.setPlaceholderSize(std::nullopt);
    EXPECT_EQ(childObjects(of(&hideable)), QObjectList{inside});

    auto *first = new CommonButton(QStringLiteral("First"));
    auto *second = new CommonButton(QStringLiteral("Second"));
    AnimatedCrossSlide slide(first, second, CrossSlideState::showFirst);
    slide.show();
    settle();
    EXPECT_EQ(childObjects(of(&slide)), QObjectList{first});
    // The tree is read after the change has settled, so this checks the two states at rest and not
    // what is listed during the slide.
    slide.setState(CrossSlideState::showSecond);
    settle();
    EXPECT_EQ(childObjects(of(&slide)), QObjectList{second});
    EXPECT_EQ(of(&slide)->indexOfChild(of(first)), -1);
}

TEST_F(FrameTest, ASideSheetIsANamedDialogWhoseBarrierClosesIt)
{
    Navigator &nav = open(1000, 640);
    const SheetBuilder builder = [](QWidget *) { return new QLabel(QStringLiteral("details")); };
    // Keeps track of the sheet's result, so the end of the test can tell closed without a value
    // from not closed yet.
    auto outcome = watch(showModalSideSheet(home, builder, 360, false));
    Route *route = nav.topRoute();
    ASSERT_NE(qobject_cast<ModalSideSheetRoute *>(route), nullptr);

    QAccessibleInterface *iface = of(route);
    EXPECT_EQ(iface->role(), QAccessible::Dialog);
    // The call that opens the sheet passes no title, so this is the name a sheet has by itself.
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Dialog"));
    // The barrier comes first and the content second. The count may be higher, but these two must
    // be there before child(0) is used.
    ASSERT_GE(iface->childCount(), 2);
    QAccessibleInterface *barrier = iface->child(0);
    EXPECT_EQ(barrier->text(QAccessible::Name), QStringLiteral("Scrim"));
    EXPECT_EQ(barrier->text(QAccessible::Description), QStringLiteral("Close Bottom Sheet"));
    EXPECT_EQ(iface->indexOfChild(barrier), 0);
    EXPECT_EQ(iface->indexOfChild(of(route->content())), 1);
    ASSERT_NE(barrier->actionInterface(), nullptr);
    EXPECT_EQ(barrier->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Closes the sheet, so the interfaces fetched above are not used after this line.
    barrier->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(outcome->done);
    // Done but without a value: the barrier dismisses the sheet and gives no answer. Depth 1 then
    // means the sheet's route has left the navigator.
    EXPECT_EQ(outcome->value, std::nullopt);
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(FrameTest, ChangesAreAnnouncedToAListeningAssistiveTechnology)
{
    // In the outer process this is false and the test ends here; everything below runs in the
    // inner one only.
    if (!onAnAccessibleDesktop())
        return;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *toggle = new CommonSwitch(false);
    toggle->setAccessibleName(QStringLiteral("TUN"));
    QObject::connect(toggle, &ValueToggle::changed, toggle, &ValueToggle::setValue);
    column->addWidget(toggle);
    auto *bar = new CommonTabBar({.children = {{QStringLiteral("rule"), QStringLiteral("Rule")},
                                               {QStringLiteral("global"), QStringLiteral("Global")}},
                                  .groupValue = QStringLiteral("rule")});
    bar->setAccessibleName(QStringLiteral("Mode"));
    column->addWidget(bar);
    auto *hideable = new Hideable(new CommonButton(QStringLiteral("Inside")));
    column->addWidget(hideable);
    window.show();
    settle();

    // Made after the window has settled, so events from building and showing the widgets are not
    // in the log.
    EventLog log;
    // The switch's new value, once; the same value again says nothing.
    of(toggle)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(log.stateChanges(toggle, &checked), QList<int>{-1});
    // The switch is already on. The log keeps growing, so a second announcement would turn the
    // list below into {-1, -1}.
    toggle->setValue(true);
    EXPECT_EQ(log.stateChanges(toggle, &checked), QList<int>{-1});

    // The segments that lost and won the choice.
    bar->setGroupValue(QStringLiteral("global"));
    // Order counts: the segment that loses the choice is announced before the one that wins it.
    EXPECT_EQ(log.stateChanges(bar, &selected), (QList<int>{0, 1}));
    // The segment the keyboard moves to.
    QApplication::setActiveWindow(&window);
    bar->setFocus(Qt::TabFocusReason);
    settle();
    // Drops what the focus change itself sent, leaving only the events of the key press.
    log.entries.clear();
    QTest::keyClick(bar, Qt::Key_Home);
    // constLast() must not be called on an empty list. Only the last entry is compared, so other
    // events may come before the focus event.
    ASSERT_FALSE(log.entries.isEmpty());
    EXPECT_EQ(log.entries.constLast().type, QAccessible::Focus);
    EXPECT_EQ(log.entries.constLast().child, 0);

    // A child that stands aside changes the container's children.
    hideable->setChildVisible(false);
    EXPECT_TRUE(log.has(hideable, QAccessible::ObjectReorder));
}
