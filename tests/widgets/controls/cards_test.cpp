// Cards and their headers.

#include "common/extensions.h"
#include "widgets/controls/common_card.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/theme/common_theme.h"
#include "widgets/theme/theme_scope.h"
#include "widgets/controls/tooltip_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;

namespace {

// The table calls cardLook directly, with no widget. A filled card has a border only in error, in
// the plain error colour whatever else holds. A plain card has one in each row: error decides the
// colour first, then selection or activity gives primary, and an idle card falls back to
// surfaceContainerHighest. Selection and activity also set the opacity, so in error the border
// goes from 30 at rest to 38 active, 60 selected and 80 with both.
TEST(CardLookTest, BordersFollowTypeErrorSelectionAndActivity)
{
    const SchemeColors &c = tokens().colors;
    struct Case {
        CommonCardType type;
        bool error;
        bool selected;
        bool active;
        // An empty optional means no border at all, which is a different answer from a transparent
        // colour.
        std::optional<QColor> border;
    };
    const Case cases[] = {
        {CommonCardType::filled, false, false, false, std::nullopt},
        {CommonCardType::filled, false, true, true, std::nullopt},
        {CommonCardType::filled, false, false, true, std::nullopt},
        {CommonCardType::filled, true, false, false, c.error},
        {CommonCardType::filled, true, true, true, c.error},
        {CommonCardType::plain, false, true, false, c.primary},
        {CommonCardType::plain, false, true, true, opacity80(c.primary)},
        {CommonCardType::plain, false, false, false, c.surfaceContainerHighest},
        {CommonCardType::plain, false, false, true, opacity60(c.primary)},
        {CommonCardType::plain, true, true, false, opacity60(c.error)},
        {CommonCardType::plain, true, true, true, opacity80(c.error)},
        {CommonCardType::plain, true, false, false, opacity30(c.error)},
        {CommonCardType::plain, true, false, true, opacity38(c.error)},
    };
    for (const Case &k : cases) {
        // cardLook takes selected before error, while the rows hold error before selected. Both
        // are bools, so a swap would compile: the row plain, not in error, selected, idle expects
        // primary, but swapped it would ask for an unselected card in error and get the error
        // colour at opacity 30.
        EXPECT_EQ(cardLook(k.type, k.selected, k.error, k.active, c).border, k.border)
            << int(k.type) << k.error << k.selected << k.active;
    }
}

// The three flags in each call are selected, error and active, in that order. A selected filled
// card gets the container colour at reduced opacity, a selected plain one gets it undiluted.
TEST(CardLookTest, BackgroundsAndForegrounds)
{
    const SchemeColors &c = tokens().colors;
    EXPECT_EQ(cardLook(CommonCardType::filled, true, false, false, c).background, opacity80(c.secondaryContainer));
    EXPECT_EQ(cardLook(CommonCardType::plain, true, false, false, c).background, c.secondaryContainer);
    EXPECT_EQ(cardLook(CommonCardType::filled, false, false, false, c).background, c.surfaceContainerHigh);
    EXPECT_EQ(cardLook(CommonCardType::plain, false, false, false, c).background, c.surfaceContainerLow);
    // Error wins over selection for the foreground; the next line is the same card without the
    // error.
    EXPECT_EQ(cardLook(CommonCardType::plain, true, true, false, c).foreground, c.error);
    EXPECT_EQ(cardLook(CommonCardType::plain, true, false, false, c).foreground, c.onSecondaryContainer);
    EXPECT_EQ(cardLook(CommonCardType::filled, false, false, false, c).foreground, c.onSurfaceVariant);
    EXPECT_EQ(cardLook(CommonCardType::filled, false, true, false, c).icon, c.error);
    EXPECT_EQ(cardLook(CommonCardType::filled, false, false, false, c).icon, c.primary);
}

TEST(CommonCardTest, AFilledCardHasNoBorderUnlessInErrorInAnyState)
{
    // No options are given, yet the card must act as a filled one, so this also pins filled as the
    // default type.
    CommonCard card(new QLabel(QStringLiteral("content")));
    card.resize(200, 80);
    card.show();
    EXPECT_EQ(card.look().border, std::nullopt);
    // The button stays down until the release below, so the error is set in the middle of a press
    // and the border has to change without any further input.
    QTest::mousePress(card.surface(), Qt::LeftButton);
    EXPECT_EQ(card.look().border, std::nullopt);
    card.setError(true);
    EXPECT_EQ(card.look().border, tokens().colors.error);
    QTest::mouseRelease(card.surface(), Qt::LeftButton);
    EXPECT_EQ(card.look().border, tokens().colors.error);
}

TEST(CommonCardTest, APlainCardBordersInPrimaryWhilePressedAndGoesBackAfter)
{
    CommonCard card(new QLabel(QStringLiteral("content")), {.type = CommonCardType::plain});
    card.resize(200, 80);
    card.show();
    // The spy has to exist before the press, since it records only what is emitted after it is
    // made.
    QSignalSpy pressed(&card, &CommonCard::pressed);
    EXPECT_EQ(card.look().border, tokens().colors.surfaceContainerHighest);
    QTest::mousePress(card.surface(), Qt::LeftButton);
    EXPECT_EQ(card.look().border, opacity60(tokens().colors.primary));
    // Without a position QTest releases at the centre of the surface, so this counts as a tap and
    // gives the one pressed signal expected below.
    QTest::mouseRelease(card.surface(), Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(card.look().border, tokens().colors.surfaceContainerHighest);
}

// Paint events a widget receives.
struct PaintCount : QObject {
    int paints = 0;
    // Returning false lets each event go on to the button; true would swallow the paints being
    // counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A card and a check box: the pressed look waits for the next frame (a tap
// in a long list paints its row once), and a release off the control is no tap.
TEST(QuietPressTest, APressPaintsWithTheNextFrameAndOnlyAReleaseOnTheControlTaps)
{
    CommonCard card(new QLabel(QStringLiteral("content")), {});
    CommonCheckBox box;
    // The casts give the braced list one element type, since a loop over it cannot deduce one from
    // two different pointer types.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(card.surface()), static_cast<QAbstractButton *>(&box)}) {
        // The card's surface is a child, so its window is the card, while the check box is its own
        // window. Sizing and showing the window serves both.
        QWidget *window = button->window();
        window->resize(200, 80);
        window->show();
        // The first paint after showing must be over before the counter goes in, or it would be
        // taken for one caused by the press.
        QCoreApplication::processEvents();
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        PaintCount count;
        button->installEventFilter(&count);
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_TRUE(button->isDown());
        // No events are processed between the press and this check, so a paint counted here could
        // only have been made synchronously. The same holds after the release.
        EXPECT_EQ(count.paints, 0);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(count.paints, 0);
        EXPECT_EQ(clicks.count(), 1);
        QCoreApplication::processEvents();
        // At least one, not exactly one, because the platform may ask for further paints of its
        // own.
        EXPECT_GE(count.paints, 1);

        // Held, it looks pressed only with the pointer over it.
        QTest::mousePress(button, Qt::LeftButton);
        // In a move event the changed button is NoButton and the held ones are in the button
        // state. Without LeftButton there, the button would not treat this as a held pointer
        // leaving it.
        QMouseEvent away(QEvent::MouseMove, QPointF(-20, -20), button->mapToGlobal(QPointF(-20, -20)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &away);
        EXPECT_FALSE(button->isDown());
        QMouseEvent back(QEvent::MouseMove, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &back);
        EXPECT_TRUE(button->isDown());
        // The pointer came back and the button is down again, so it is the position of this
        // release alone that keeps the click count at 1.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(clicks.count(), 1);
        // The counter lives for one pass of the loop, while the card and the box outlive it.
        button->removeEventFilter(&count);
    }
}

TEST(CommonCardTest, WithoutAPressActionTheCardIgnoresTaps)
{
    CommonCard card(new QLabel(QStringLiteral("content")), {.pressable = false});
    card.resize(200, 80);
    card.show();
    QSignalSpy pressed(&card, &CommonCard::pressed);
    // A whole press and release at the centre, the same input that makes a pressable card emit
    // pressed once.
    QTest::mouseClick(card.surface(), Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 0);
}

TEST(CommonCardTest, TheOverlayShowsOnlyWhileSelected)
{
    CommonCard card(new QLabel(QStringLiteral("content")));
    card.resize(200, 80);
    card.show();
    auto *overlay = new QLabel(QStringLiteral("selected"));
    card.setSelectionOverlay(overlay);
    // The card is already on screen, so this tells of the overlay's own state; a child of an
    // unshown window would report false in any case.
    EXPECT_FALSE(overlay->isVisible());
    card.setSelected(true);
    EXPECT_TRUE(overlay->isVisible());
    // The geometry is in the parent's coordinates, so equality with the surface's rect means the
    // overlay starts at its origin and covers it whole.
    EXPECT_EQ(overlay->geometry(), card.surface()->rect());
    card.setSelected(false);
    EXPECT_FALSE(overlay->isVisible());
}

TEST(CommonCardTest, CornersAreFourteenUnlessGivenAndTheContentTakesTheForeground)
{
    CommonCard plain(new QLabel(QStringLiteral("x")));
    plain.resize(200, 100);
    plain.show();
    CommonCard round(new QLabel(QStringLiteral("x")), {.radius = 30});
    round.resize(200, 100);
    round.show();
    // The corner pixel is outside either outline; the wider radius leaves more out.
    EXPECT_FALSE(plain.outline().contains(QPointF(1, 1)));
    // With radius 14 the corner arc is centred on (14, 14). The point (1, 1) is about 18.4 from
    // there and falls outside, while (8, 8) is about 8.5 away and falls inside. With radius 30 the
    // centre is (30, 30), and (8, 8) is about 31.1 away, just outside.
    EXPECT_TRUE(plain.outline().contains(QPointF(14, 14)));
    EXPECT_FALSE(round.outline().contains(QPointF(8, 8)));
    EXPECT_TRUE(plain.outline().contains(QPointF(8, 8)));
    // QLabel draws its text in WindowText and child widgets inherit the palette, so the colour is
    // checked there.
    EXPECT_EQ(plain.surface()->palette().color(QPalette::WindowText), tokens().colors.onSurfaceVariant);
}

TEST(InfoHeaderTest, ActionsTakeEightFromTopAndBottomPadding)
{
    const QMarginsF base = baseInfoEdgeInsets();
    const QMarginsF with = infoHeaderPadding(std::nullopt, true);
    EXPECT_DOUBLE_EQ(with.top(), base.top() - mAp(8));
    EXPECT_DOUBLE_EQ(with.bottom(), base.bottom() - mAp(8));
    EXPECT_DOUBLE_EQ(with.left(), base.left());
    EXPECT_EQ(infoHeaderPadding(std::nullopt, false), base);

    InfoHeader header({QStringLiteral("A header with a long label"), CommonIcon::settings},
                      {new QLabel(QStringLiteral("act"))});
    header.resize(header.sizeHint());
    header.show();
    EXPECT_FALSE(header.label()->hasTooltip());
    // At its size hint the label had room for the whole text. This width is only 20 above the
    // minimum, too narrow for the long label, and the tooltip must appear from the resize alone.
    header.resize(header.minimumSizeHint().width() + 20, header.height());
    EXPECT_TRUE(header.label()->hasTooltip()) << "a cut label offers its full text";
}

TEST(CommonCardTest, AnInfoPutsAHeaderWithoutBottomPaddingAboveTheContent)
{
    CommonCard card(new QLabel(QStringLiteral("content")), {.info = Info{QStringLiteral("Traffic"), CommonIcon::refresh}});
    // An assertion that ends the test, because the lines below dereference the header.
    ASSERT_NE(card.header(), nullptr);
    EXPECT_EQ(card.header()->padding().bottom(), 0);
    EXPECT_EQ(card.header()->padding().top(), baseInfoEdgeInsets().top());
}

} // namespace
