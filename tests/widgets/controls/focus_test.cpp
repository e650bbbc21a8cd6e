// Keyboard focus across the kit: the ring a control draws while the keyboard
// is on it, and the keys that press it.

#include "models/color_scheme.h"
#include "models/settings_props.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_card.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/common_switch.h"
#include "widgets/controls/focus_ring.h"
#include "widgets/controls/key_activation.h"
#include "widgets/lists/list_tile.h"
#include "widgets/menus/popup_menu_entry.h"
#include "widgets/menus/tab_bar.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include "support/screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace marigold;

namespace {

// Pixels within a small distance of the colour.
int pixelsOf(const QImage &image, const QColor &color)
{
    // The distance is the sum of the three channel differences, with alpha left out. A pixel 4 off
    // in each channel sums to 12 and counts; 5, 4 and 4 make 13 and do not. The slack admits small
    // blending differences but not most of an antialiased edge.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) +
                    std::abs(p.blue() - color.blue()) <= 12)
                ++count;
        }
    }
    return count;
}

// A window with a plain button ahead of the control, focused and active, so
// a Tab moves onto the control the way a person's would.
class FocusTest : public ::testing::Test {
protected:
    // The factor is set for the whole process, not for this fixture, so TearDown has to put 1 back
    // for the tests that run after.
    void SetUp() override { setAnimationFactor(0); }
    void TearDown() override
    {
        // Deleting the window deletes the button and the hosted control with it, since Qt parents
        // own their children.
        window.reset();
        setAnimationFactor(1);
    }

    // Takes over an unparented control: the layout makes it a child of a new window, and the
    // window from an earlier call is deleted together with its control. Pointers from a previous
    // call, before included, are dead afterwards.
    QWidget *host(QWidget *control)
    {
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        before = new CommonButton(QStringLiteral("Before"));
        column->addWidget(before);
        // The control goes in after the button, so one Tab from the button reaches it and one
        // Backtab returns.
        column->addWidget(control);
        // The clicks at (315, 195) depend on this size: they land 5 pixels in from the bottom
        // right corner, in the layout's margin, and so press no control.
        window->resize(320, 200);
        window->show();
        // QApplication::focusWidget reports a widget only in the active window, and both press and
        // holdsFocus rely on it.
        QApplication::setActiveWindow(window.get());
        before->setFocus(Qt::OtherFocusReason);
        // A pointer press first: the ring waits for the keyboard.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(315, 195));
        QCoreApplication::processEvents();
        return control;
    }

    static void press(int key)
    {
        // The key goes to whatever has the focus at that moment, not to a chosen control, so
        // something must be focused before the call. Processing events afterwards lets queued
        // updates run before the next check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCoreApplication::processEvents();
    }

    // The control, or the part of it that takes the focus.
    static bool holdsFocus(const QWidget *control)
    {
        // A composite control may hand the focus to a child, as a card can to its surface, so a
        // focused descendant counts too. With no focus at all the answer is false.
        const QWidget *focused = QApplication::focusWidget();
        return focused && (focused == control || control->isAncestorOf(focused));
    }

    // Grabs the control alone, children included, so nothing drawn elsewhere in the window is
    // counted. The ring colour is read at each call and so follows the scheme last published.
    int ringPixels(QWidget *control) const { return pixelsOf(control->grab().toImage(), tokens().colors.secondary); }

    std::unique_ptr<QWidget> window;
    // Owned by the window, not by the fixture; set anew by each call to host.
    CommonButton *before = nullptr;
};

struct Control {
    const char *name;
    // A factory and not a widget, because each window deletes the control it hosts and the tests
    // need a fresh one each time.
    std::function<QWidget *()> make;
};

// The widgets are made only when a test calls make, so they are built under the scheme published
// by then. Each comes without a parent and belongs to the caller until host takes it.
QList<Control> controls()
{
    return {
        {"filled button", [] { return new CommonButton(QStringLiteral("Save"), ButtonStyle::filled); }},
        {"text button", [] { return new CommonButton(QStringLiteral("Cancel")); }},
        {"icon button", [] { return new CommonIconButton(CommonIcon::more); }},
        {"switch", [] { return new CommonSwitch(true); }},
        {"menu entry",
         [] { return new PopupMenuEntry({.label = QStringLiteral("Undo"), .onPressed = [] {}}, false); }},
        {"list row",
         [] {
             auto *tile = new ListTile({.title = QStringLiteral("Proxy"), .subtitle = QStringLiteral("On")});
             tile->setTappable(true);
             return tile;
         }},
        {"card",
         [] {
             auto *card = new CommonCard(new QWidget);
             // The empty content gives the card no size worth speaking of. At 120 by 60 even a
             // ring one pixel wide has about 360 pixels, well over the 60 the ring test asks for.
             card->setMinimumSize(120, 60);
             return card;
         }},
        {"tab bar",
         [] {
             return new CommonTabBar({.children = {{QStringLiteral("rule"), QStringLiteral("Rule")},
                                                   {QStringLiteral("global"), QStringLiteral("Global")}},
                                      .groupValue = QStringLiteral("rule")});
         }},
    };
}

} // namespace

// Each control goes through the same steps in both brightnesses: Tab onto it, click beside it,
// press another key, Backtab away. The ring is judged by counting pixels of its colour against the
// same control before it had the focus.
TEST_F(FocusTest, TheKeyboardDrawsARingThatAPointerPressPutsAway)
{
    for (const bool dark : {false, true}) {
        // Published before the controls are made, so that they start out in this scheme.
        ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, dark), 1.0);
        for (const Control &c : controls()) {
            const std::string name = std::string(c.name) + (dark ? " dark" : " light");
            QWidget *control = host(c.make());
            // The baseline, taken after the click in host and so without a ring. A control may
            // hold some pixels of this colour anyway, which is why later counts are compared with
            // it and not with zero.
            const int bare = ringPixels(control);

            press(Qt::Key_Tab);
            // Without the focus the counts that follow would say nothing of this control, so the
            // test stops here.
            ASSERT_TRUE(holdsFocus(control)) << name;
            const int focused = ringPixels(control);
            EXPECT_GT(focused, bare + 60) << name << ": no ring after Tab";
            marigold::test::keepScreenshot(control->grab().toImage(),
                                           QStringLiteral("focus-%1.png").arg(QString::fromStdString(name)));

            // A click beside it keeps the focus where it is, without the ring.
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(315, 195));
            ASSERT_TRUE(holdsFocus(control)) << name;
            // The 4 pixels of slack allow for small drawing differences, far below the 60 that
            // count as a ring. With a baseline of 10, up to 14 is no ring and more than 70 is one.
            EXPECT_LE(ringPixels(control), bare + 4) << name << ": ring after a pointer press";
            // The next key brings it back.
            press(Qt::Key_F13);
            EXPECT_GT(ringPixels(control), bare + 60) << name << ": no ring after a key";

            press(Qt::Key_Backtab);
            EXPECT_TRUE(before->hasFocus()) << name;
            EXPECT_LE(ringPixels(control), bare + 4) << name << ": ring left behind";
        }
    }
    // The theme is shared by the whole process, so the light scheme is put back for later tests.
    ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, false), 1.0);
}

TEST_F(FocusTest, EnterReturnAndSpacePressTheFocusedControl)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int clicks;
    };
    // The last column is the number of clicks for one press and release together. It holds whether
    // a control clicks on the way down or on the way up, but not if it did both.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, false, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {Qt::Key_Space, Qt::NoModifier, false, 1},
        {Qt::Key_Return, Qt::NoModifier, true, 0},      // held down: pressed once already
        {Qt::Key_Return, Qt::ControlModifier, false, 0}, // a shortcut's
        {Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const Control &c : controls()) {
        host(c.make());
        press(Qt::Key_Tab);
        // The tab bar has keys of its own.
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        // Skips a control whose focused widget is not a QAbstractButton, and one where the Tab
        // left the focus on the button before it, which would otherwise be tested in its place.
        if (button == before || !button)
            continue;
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, button, [&] { ++clicks; });
        for (const Case &k : cases) {
            clicks = 0;
            // Built by hand because QTest::keyClick has no way to mark a key as auto-repeated.
            QKeyEvent down(QEvent::KeyPress, k.key, k.modifiers, QString(), k.autoRepeat);
            QKeyEvent up(QEvent::KeyRelease, k.key, k.modifiers, QString(), k.autoRepeat);
            // Both events are sent straight to the button and handled before the call returns, so
            // the count is final without running the event loop.
            QApplication::sendEvent(button, &down);
            QApplication::sendEvent(button, &up);
            EXPECT_EQ(clicks, k.clicks) << c.name << " key " << k.key << " modifiers " << int(k.modifiers);
        }
        // Qt takes the focus away from a disabled widget, so the key below is sent to the button
        // itself and not through press.
        button->setEnabled(false);
        clicks = 0;
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 0) << c.name << ": disabled";
    }
}

TEST(KeyActivation, TheKeysThatPress)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool activates;
    };
    // Shift and the keypad flag do not stop a key from pressing, but Alt does, and so does
    // auto-repeat. The rows name Case because the loop cannot deduce a type from bare braces.
    for (const Case &c : {Case{Qt::Key_Space, Qt::NoModifier, false, true},
                          Case{Qt::Key_Return, Qt::NoModifier, false, true},
                          Case{Qt::Key_Enter, Qt::KeypadModifier, false, true},
                          Case{Qt::Key_Select, Qt::NoModifier, false, true},
                          Case{Qt::Key_Return, Qt::ShiftModifier, false, true},
                          Case{Qt::Key_Space, Qt::NoModifier, true, false},
                          Case{Qt::Key_Space, Qt::AltModifier, false, false},
                          Case{Qt::Key_Tab, Qt::NoModifier, false, false}}) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        EXPECT_EQ(isActivationKey(event), c.activates) << c.key << " " << int(c.modifiers) << " " << c.autoRepeat;
    }
}
