// The message card and the overlay that shows it; set MARIGOLD_SCREENSHOT_DIR
// to keep a picture of it over a page, light and dark.

#include "models/color_scheme.h"
#include "models/settings_props.h"
#include "support/animation_clock.h"
#include "support/screenshot.h"
#include "widgets/controls/common_button.h"
#include "widgets/frame/message_card.h"
#include "widgets/frame/message_overlay.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Turns animations off for the lifetime of the object. The destructor sets the factor to 1 rather
// than to the earlier value, so nested use would switch animations back on too early.
struct FactorZero {
    FactorZero() { setAnimationFactor(0); }
    ~FactorZero() { setAnimationFactor(1); }
};

// A missing action turns into an empty string, and a card for such a message has no button.
ShownMessage message(const QString &id, const QString &text, std::optional<QString> action = std::nullopt)
{
    return {id, text, action ? *action : QString()};
}

TEST(MessageCardTest, WidthIsTheAvailableSpaceCappedAt500)
{
    // The width is the space less 24, between 0 and 500: 400 gives 376, 524 is the first space to
    // reach the cap, and 10 gives 0 instead of -14.
    const std::pair<double, double> cases[] = {{1000, 500}, {524, 500}, {400, 376}, {24, 0}, {10, 0}};
    for (const auto &[available, width] : cases)
        EXPECT_DOUBLE_EQ(messageCardWidth(available), width) << available;
}

TEST(MessageCardTest, LongTextsStopAfterThreeLinesWithAnEllipsis)
{
    const QFont font = tokens().text.labelLarge.font;
    const QString sentence = u"The subscription could not be downloaded because the server answered with an error "_s
                             u"several times in a row, so the profile stays as it was until the next sync. "_s;
    // Three copies need far more than three lines at a width of 200, so the text has to be cut.
    const QString longText = sentence.repeated(3);
    const QStringList lines = messageLines(longText, font, 200);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(u'\u2026')) << lines.last().toStdString();
    // The ellipsis has to fit within the width as well; the one extra pixel leaves room for
    // rounding in the font metrics.
    for (const QString &line : lines)
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 201) << line.toStdString();

    EXPECT_EQ(messageLines(u"Sync successful"_s, font, 200), QStringList{u"Sync successful"_s});
    EXPECT_EQ(messageLines(QString(), font, 200), QStringList{QString()}); // an empty card still stands
}

class MessageOverlayTest : public ::testing::Test {
protected:
    // Declared before the overlay on purpose: members are built in order and destroyed in reverse,
    // so the overlay lives entirely with animations off.
    FactorZero noAnimation;
    MessageOverlay overlay{new QWidget};
    QStringList cancelled;
    QStringList actions;

    // The overlay reports by message id, and the two lists collect those ids in order. The offset
    // of 56 returns in the expected positions below.
    void SetUp() override
    {
        QObject::connect(&overlay, &MessageOverlay::cancelRequested, [this](const QString &id) { cancelled << id; });
        QObject::connect(&overlay, &MessageOverlay::actionRequested, [this](const QString &id) { actions << id; });
        overlay.resize(800, 500);
        overlay.setTopOffset(56);
        overlay.show();
    }
};

TEST_F(MessageOverlayTest, ShowsTheLastMessageNearTheTopRight)
{
    EXPECT_EQ(overlay.currentCard(), nullptr);
    overlay.setMessages({message(u"1"_s, u"Sync successful"_s)});
    MessageCard *card = overlay.currentCard();
    ASSERT_NE(card, nullptr);
    // bodyRect() is in the card's own coordinates, so it is moved into the overlay's before being
    // compared with the window's edges.
    const QRect body = card->bodyRect().translated(card->mapTo(&overlay, QPoint(0, 0)));
    EXPECT_EQ(body.width(), 500);
    // QRect::right() is the last pixel inside, so adding 1 gives the true edge: 788, which leaves
    // 12 to the window's right side.
    EXPECT_EQ(body.right() + 1, 800 - 12);
    EXPECT_EQ(body.top(), 56 + 8);
    EXPECT_GE(body.height(), 54);
    EXPECT_EQ(card->actionButton(), nullptr);

    overlay.setMessages({});
    // With the animation factor at 0 the card is gone as soon as the list is emptied; the animated
    // test below has to wait for the fade.
    EXPECT_EQ(overlay.currentCard(), nullptr);
}

TEST_F(MessageOverlayTest, ANarrowWindowGivesTheCardItsWidth)
{
    overlay.resize(380, 500);
    overlay.setMessages({message(u"1"_s, u"Sync successful"_s)});
    EXPECT_EQ(overlay.currentCard()->bodyRect().width(), 380 - 24);
    // The card that is already shown follows the resize at once, from 356 to 276 wide, without new
    // messages being set.
    overlay.resize(300, 500);
    EXPECT_EQ(overlay.currentCard()->bodyRect().width(), 300 - 24);
}

TEST_F(MessageOverlayTest, TheButtonAsksForTheActionAndASwipeForCancel)
{
    overlay.setMessages({message(u"a"_s, u"Update available"_s, u"Open"_s)});
    MessageCard *card = overlay.currentCard();
    ASSERT_NE(card->actionButton(), nullptr);
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    EXPECT_EQ(actions, QStringList{u"a"_s});

    overlay.setMessages({message(u"b"_s, u"Swipe me"_s)});
    // Fetched again, since a new message may be shown by another card object.
    card = overlay.currentCard();
    const QPoint start = card->bodyRect().center();
    // A short drag springs back; a long one dismisses.
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // The body is 500 wide here, so this drag covers 8 % of it and the later one of 260 covers 52
    // %. The distance that dismisses lies between the two.
    QTest::mouseMove(card, start + QPoint(40, 0));
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_TRUE(cancelled.isEmpty());
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    QTest::mouseMove(card, start + QPoint(260, 0));
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(260, 0));
    EXPECT_EQ(cancelled, QStringList{u"b"_s});
}

TEST(MessageColumnTest, ItsSizeFollowsTheShownCardOver100ms)
{
    // Time moves in the steps given to advanceBy(), which makes the halfway sizes below
    // repeatable.
    test::AnimationClock clock;
    MessageOverlay overlay(new QWidget);
    overlay.resize(800, 500);
    overlay.setTopOffset(56);
    overlay.show();
    const auto height = [&] { return overlay.columnGeometry().height(); };

    // From nothing: the column grows to the card, its right edge fixed.
    overlay.setMessages({message(u"1"_s, u"Sync successful"_s)});
    const QSize small = overlay.currentCard()->sizeHint();
    // The card exists and knows its size already, but the column starts from nothing and has not
    // moved yet.
    EXPECT_EQ(overlay.columnGeometry().size(), QSize(0, 0));
    clock.advanceBy(50ms);
    EXPECT_NEAR(overlay.columnGeometry().width(), small.width() / 2, 2);
    EXPECT_EQ(overlay.columnGeometry().right() + 1, 800);
    clock.advanceBy(50ms);
    // The card's size includes 12 pixels around its body. The body's top is at 56 + 8 = 64, so the
    // column begins at 52 and reaches the window's right edge.
    EXPECT_EQ(overlay.columnGeometry(), QRect(QPoint(800 - small.width(), 56 + 8 - 12), small));

    // A taller card: the column grows at once, over 100 ms.
    const QString longText = u"Could not reach the account service. Check the network and try again, or sign in "_s
                             u"later; nothing was changed and the profile stays as it was until the next sync."_s;
    overlay.setMessages({message(u"2"_s, longText)});
    const QSize tall = overlay.currentCard()->sizeHint();
    // Guards the checks below: with nearly equal heights, the tolerance of 2 would let them pass
    // even if the column did not move.
    ASSERT_GT(tall.height(), small.height() + 10);
    clock.advanceBy(50ms);
    EXPECT_NEAR(height(), (small.height() + tall.height()) / 2, 2);
    clock.advanceBy(50ms);
    EXPECT_EQ(height(), tall.height());

    // Back to a short one: the tall card fades out first, then the column shrinks over 100 ms.
    overlay.setMessages({message(u"3"_s, u"Done"_s)});
    clock.advanceBy(300ms);
    // Still the full tall height after 300 ms, as the shrinking waits for the fade to end.
    EXPECT_EQ(height(), tall.height());
    clock.advanceBy(50ms);
    EXPECT_NEAR(height(), (small.height() + tall.height()) / 2, 2);
    clock.advanceBy(50ms);
    EXPECT_EQ(height(), small.height());

    // Emptied: the card fades out, then the column closes.
    overlay.setMessages({});
    // The fade and the closing run one after the other, so they are advanced in two steps of 300
    // and 100 ms.
    clock.advanceBy(300ms);
    clock.advanceBy(100ms);
    EXPECT_EQ(overlay.columnGeometry().size(), QSize(0, 0));
}

TEST(MessageCardPictureTest, LightAndDarkOverAPage)
{
    FactorZero noAnimation;
    // Light fills the left 500 pixels and dark the right; each has the card with a button above
    // the one without, 260 pixels apart.
    QImage sheet(1000, 520, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    int x = 0;
    for (const bool dark : {false, true}) {
        // Published before the page is built, because the palette below copies the surface colour
        // from the current tokens.
        ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, dark), 1.0);
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        page->setPalette(QPalette(tokens().colors.surface));
        MessageOverlay overlay(page);
        overlay.resize(500, 260);
        overlay.setTopOffset(20);
        overlay.setMessages({message(u"x"_s, u"Could not reach the account service. Check the network and try again, "_s
                                             u"or sign in later; nothing was changed."_s,
                                     u"Retry"_s)});
        painter.drawImage(x, 0, overlay.grab().toImage());
        overlay.setMessages({message(u"y"_s, u"Sync successful"_s)});
        painter.drawImage(x, 260, overlay.grab().toImage());
        x += 500;
    }
    painter.end();
    // The theme scope is shared by the whole process, so the light scheme is put back for the
    // tests that follow.
    ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, false), 1.0);
    EXPECT_TRUE(test::keepScreenshot(sheet, u"message_card.png"_s));
}

// Frames of the column while a taller card takes the place of a short one,
// every 50 ms from the switch until the fade-through ends.
TEST(MessageCardPictureTest, TheColumnGrowingToATallerCard)
{
    test::AnimationClock clock;
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(tokens().colors.surface));
    MessageOverlay overlay(page);
    overlay.resize(420, 200);
    overlay.setTopOffset(8);
    overlay.show();
    overlay.setMessages({message(u"a"_s, u"Sync successful"_s)});
    // Lets the first card finish growing, so the frames below show nothing but the switch.
    clock.advanceBy(400ms);
    overlay.setMessages({message(u"b"_s, u"Could not reach the account service. Check the network and try again, "_s
                                          u"or sign in later; nothing was changed."_s,
                                  u"Retry"_s)});
    QImage sheet(420, 7 * 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    // Each frame is taken before the clock moves, so the seven frames stand at 0, 50 and so on up
    // to 300 ms.
    for (int frame = 0; frame < 7; ++frame) {
        painter.drawImage(0, frame * 200, overlay.grab().toImage());
        clock.advanceBy(50ms);
    }
    painter.end();
    EXPECT_TRUE(test::keepScreenshot(sheet, u"message_column.png"_s));
}

} // namespace
