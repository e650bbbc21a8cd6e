// Small controls, status views and the list markers.

#include "support/animation_clock.h"
#include "widgets/effects/animation_controller.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/controls/emoji_text.h"
#include "widgets/effects/paint_transform.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/controls/common_chip.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/text_field.h"
#include "widgets/controls/select_icon.h"
#include "widgets/layout/activate_box.h"
#include "widgets/layout/keep_scope.h"
#include "widgets/controls/null_status.h"
#include "widgets/effects/disabled_mask.h"
#include "widgets/paint/empty_illustration.h"
#include "widgets/paint/theme_aware_svg.h"
#include "widgets/theme/theme_scope.h"
#include "widgets/controls/tooltip_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

const QString kGrin = QStringLiteral("\U0001F600");
// Three people joined by U+200D. The joiners must not end a span, so the splitter test expects all
// five code points back as a single emoji.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one ZWJ sequence
// Two regional indicators, each stored as a surrogate pair, so the flag takes four QChars and
// left(2) is exactly its first half.
const QString kFlag = QStringLiteral("\U0001F1EF\U0001F1F5");
// The heart is followed by U+FE0F, which asks for the emoji form. The selector has to stay in the
// same span as the symbol before it.
const QString kHeart = QStringLiteral("\u2764\uFE0F");
// Starts with an ordinary digit, so the first character alone cannot decide between text and
// emoji. The plain case "123 #" shows the other side: digits and # without the selector and keycap
// mark stay text.
const QString kKeycap = QStringLiteral("1\uFE0F\u20E3");

// The expected spans, read in order, join up to the input again. Neighbouring plain characters
// share one span, while two emoji side by side get one span each, as the family and the heart do.
// Empty text gives an empty list, not one empty span.
TEST(EmojiSpans, SplitsPlainTextFromEachEmoji)
{
    // In each expected span the flag is true for an emoji and false for plain text.
    struct Case {
        QString text;
        QList<TextSpan> spans;
    };
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("plain text 123 #"), {{QStringLiteral("plain text 123 #"), false}}},
        {kGrin + QStringLiteral(" hi ") + kFlag,
         {{kGrin, true}, {QStringLiteral(" hi "), false}, {kFlag, true}}},
        {QStringLiteral("a") + kFamily + kHeart + QStringLiteral("b"),
         {{QStringLiteral("a"), false}, {kFamily, true}, {kHeart, true}, {QStringLiteral("b"), false}}},
        {QStringLiteral("key ") + kKeycap, {{QStringLiteral("key "), false}, {kKeycap, true}}},
        // Text-style symbols stay text.
        {QStringLiteral("\u00A9 2024 \u2122"), {{QStringLiteral("\u00A9 2024 \u2122"), false}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(emojiSpans(c.text), c.spans) << c.text.toStdString();
}

// At its size hint the widget shows the text whole; at a third of that width it must shorten it.
// What is left before the ellipsis has to be an exact prefix of the text, ending between
// graphemes.
TEST(EmojiTextWidget, CutsWithAnEllipsisBetweenGraphemes)
{
    EmojiText text(QStringLiteral("Node ") + kFlag + QStringLiteral(" Tokyo 01 with a long name"));
    text.resize(text.sizeHint());
    EXPECT_EQ(text.shownText(), text.text());
    text.resize(text.sizeHint().width() / 3, text.sizeHint().height());
    const QString cut = text.shownText();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    // The ellipsis is a single QChar, so chopped(1) removes it and leaves just the kept part of
    // the text.
    EXPECT_TRUE(text.text().startsWith(cut.chopped(1)));
    // A flag is never split into its two halves.
    EXPECT_NE(cut.chopped(1), QStringLiteral("Node ") + kFlag.left(2));
}

TEST(TooltipTextWidget, TheTooltipTurnsOnOnlyWhenTheTextIsCut)
{
    TooltipText text(QStringLiteral("A label long enough to be cut"));
    // Shown first because Qt delivers the resize event at once to a visible widget but holds it
    // back for a hidden one. The tooltip state can then be read straight after each resize.
    text.show();
    // Ten pixels more than needed, so the text fits and the tooltip must stay empty.
    text.resize(text.sizeHint().width() + 10, text.sizeHint().height());
    EXPECT_FALSE(text.hasTooltip());
    EXPECT_TRUE(text.toolTip().isEmpty());
    text.resize(text.sizeHint().width() / 2, text.sizeHint().height());
    EXPECT_TRUE(text.hasTooltip());
    EXPECT_EQ(text.toolTip(), text.text());
}

// The arguments are the wanted size and then the two bounds, each of which may be absent. A wanted
// size wins outright: 20 stays 20 between bounds of 100. Without it the smaller present bound
// counts, so 50 and 30 give 30, and with nothing given the result is 32.
TEST(CircleLoading, TakesTheGivenSizeOrTheSmallerFiniteBoundOr32)
{
    EXPECT_EQ(circleLoadingExtent(20, 100, 100), 20);
    EXPECT_EQ(circleLoadingExtent(std::nullopt, 24, std::nullopt), 24);
    EXPECT_EQ(circleLoadingExtent(std::nullopt, std::nullopt, 40), 40);
    EXPECT_EQ(circleLoadingExtent(std::nullopt, 50, 30), 30);
    EXPECT_EQ(circleLoadingExtent(std::nullopt, std::nullopt, std::nullopt), 32);
    // The two ends of the point count: 3 at progress 0 and 9 at progress 1.
    EXPECT_EQ(circleLoadingPoints(0), 3);
    EXPECT_EQ(circleLoadingPoints(1), 9);
}

TEST(CircleLoading, IsTwentyFourSquareInABoxTwentyFourWide)
{
    QWidget box;
    box.setFixedWidth(24);
    auto *column = new QVBoxLayout(&box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *loading = new CommonCircleLoading;
    column->addWidget(loading);
    // The stretch takes the spare height of the 300 pixel box, so the indicator is left to its own
    // height and the square check means something.
    column->addStretch();
    box.resize(24, 300);
    box.show();
    // Runs the layout now; otherwise the new geometry could wait for an event that this test does
    // not process.
    box.layout()->activate();
    EXPECT_EQ(loading->size(), QSize(24, 24));
    EXPECT_EQ(loading->extent(), 24);
    // With no parent or layout to bound it, the indicator falls back to its default of 32.
    CommonCircleLoading free;
    EXPECT_EQ(free.sizeHint(), QSize(32, 32));
}

TEST(CircleLoading, TurnsAndBreathesOnlyWhileShown)
{
    // Declared before the widget, so the test clock is in place when the animation is built and is
    // destroyed after it.
    test::AnimationClock clock;
    CommonCircleLoading loading;
    loading.resize(32, 32);
    loading.show();
    clock.advanceBy(750ms);
    // A quarter turn in 750 ms, the pace of one full turn in three seconds.
    EXPECT_NEAR(loading.turns(), 0.25, 1e-9);
    EXPECT_GT(loading.points(), 3);
    loading.hide();
    // Read after hide(), so the comparison covers just the 500 ms spent hidden. Exact equality is
    // right here, since no step may run at all.
    const double turns = loading.turns();
    clock.advanceBy(500ms);
    EXPECT_EQ(loading.turns(), turns);
}

TEST(SelectIconTest, IsACheckInTheInversePrimaryCircle)
{
    SelectIcon icon;
    EXPECT_EQ(icon.sizeHint(), QSize(24, 24));
    EXPECT_EQ(icon.fillColor(), tokens().colors.inversePrimary);
}

// An inactive box must keep the button visible while the hit test at the button's centre finds
// something else. Making the box active gives the button back to the hit test.
TEST(ActivateBoxTest, AnInactiveBoxDrawsItsButtonButPassesNoTap)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Go"));
    auto *box = new ActivateBox(button, false);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(box);
    window.resize(200, 100);
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // childAt() takes coordinates of the window, so the button's own centre has to be mapped up
    // first.
    const QPoint centre = button->mapTo(&window, button->rect().center());
    EXPECT_NE(window.childAt(centre), button);
    EXPECT_TRUE(button->isVisible());
    box->setActive(true);
    EXPECT_EQ(window.childAt(centre), button);
    // QTest sends this click straight to the button without a hit test. The childAt() checks above
    // are therefore what prove where a real tap would land.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(KeepScopeTest, ARowIsKeptWhileAnyScopeInItKeeps)
{
    QWidget row;
    // The scope starts out keeping and is a child of the row, which is how keepsAlive() can find
    // it when asked about the row.
    auto *scope = new KeepScope(new QLineEdit, true, &row);
    EXPECT_TRUE(KeepScope::keepsAlive(&row));
    QSignalSpy changed(scope, &KeepScope::keepChanged);
    scope->setKeep(false);
    // Repeats the value already set. The signal count of 1 below shows that a call without a
    // change emits nothing.
    scope->setKeep(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(KeepScope::keepsAlive(&row));
    // A null row is a valid question and is answered with false.
    EXPECT_FALSE(KeepScope::keepsAlive(nullptr));
}

// The marker is found by climbing the parent chain. The listed row and the row in the copy live in
// separate widget trees, so decorating the copy must leave the listed one without a marker.
TEST(DragMarkers, OnlyRowsInsideTheDraggedCopySeeTheMarker)
{
    QWidget list;
    auto *listed = new QWidget(&list);
    QWidget copy;
    auto *inCopy = new QWidget(&copy);
    test::AnimationClock clock;
    AnimationController lift(200ms);
    // Returns the very widget it was given, so the copy is decorated in place and not wrapped in
    // another one.
    EXPECT_EQ(commonProxyDecorator(&copy, 3, &lift), &copy);
    EXPECT_NE(ProxyDecoratorProvider::of(inCopy), nullptr);
    EXPECT_EQ(ProxyDecoratorProvider::of(listed), nullptr);
    EXPECT_EQ(paintTransformOf(&copy)->frame().scale, 1.0);
    lift.forward();
    clock.advanceBy(200ms);
    // After the full 200 ms the lift is at 1 and the copy is 2% larger. Halfway gives half of that
    // growth: 1 + 0.02 * 0.5 = 1.01.
    EXPECT_DOUBLE_EQ(paintTransformOf(&copy)->frame().scale, 1.02);
    EXPECT_DOUBLE_EQ(proxyDecoratorScale(0.5), 1.01);
}

// provide() reuses the mark a widget already has: the same position returns the same mark
// silently, a different one updates it and emits once. Rows may therefore hold on to the mark and
// listen to its signal.
TEST(DragMarkers, APositionMarkTellsRowsOnlyOfRealChanges)
{
    QWidget group;
    auto *row = new QWidget(&group);
    // Two levels below the group, so the lookup has to pass through the row, which has no mark of
    // its own at first.
    auto *inner = new QWidget(row);
    EXPECT_EQ(ItemPositionProvider::of(inner), nullptr);
    ItemPositionProvider *mark = ItemPositionProvider::provide(&group, ItemPosition::start);
    ASSERT_EQ(ItemPositionProvider::of(inner), mark);
    QSignalSpy changed(mark, &ItemPositionProvider::positionChanged);
    EXPECT_EQ(ItemPositionProvider::provide(&group, ItemPosition::start), mark);
    EXPECT_EQ(changed.count(), 0);
    ItemPositionProvider::provide(&group, ItemPosition::end);
    EXPECT_EQ(changed.count(), 1);
    // The nearest mark wins.
    ItemPositionProvider::provide(row, ItemPosition::middle);
    // Both the row and the group carry a mark now, middle and end. The climb from inner meets the
    // row first and stops there.
    EXPECT_EQ(ItemPositionProvider::of(inner)->position(), ItemPosition::middle);
}

// Matching is case-sensitive: the upper-case forms of the four colours are swapped for theme
// colours, while the same colours in lower case and an unrelated one pass through untouched. The
// replacements are written in lower case.
TEST(ThemedSvg, ReplacesTheFourUpperCaseColoursOnly)
{
    // Four clearly different colours, so a mix-up between two roles changes the output text.
    SchemeColors colors;
    colors.secondaryContainer = QColor(0x11, 0x22, 0x33);
    colors.primary = QColor(0xAA, 0xBB, 0xCC);
    colors.surface = QColor(0x01, 0x02, 0x03);
    colors.outlineVariant = QColor(0xFE, 0xDC, 0xBA);
    const QString in = QStringLiteral(
        R"(<g fill="#E8DEF8" stroke="#6750A4"><a c="#FDF7FF"/><b c="#C4C7C5"/><c c="#e8def8"/><d c="#6750a4"/><e c="#123456"/></g>)");
    EXPECT_EQ(themedSvgText(in, colors),
              QStringLiteral(
                  R"(<g fill="#112233" stroke="#aabbcc"><a c="#010203"/><b c="#fedcba"/><c c="#e8def8"/><d c="#6750a4"/><e c="#123456"/></g>)"));
}

TEST(ThemedSvg, TheIllustrationsLoadAndAMissingAssetShowsTheErrorIcon)
{
    DataEmptyIllustration data;
    ScriptEmptyIllustration script;
    RuleEmptyIllustration rule;
    // The casts give the three different types one common pointer type, which the braced list
    // needs.
    for (const QWidget *w : {static_cast<QWidget *>(&data), static_cast<QWidget *>(&script),
                             static_cast<QWidget *>(&rule)}) {
        const auto *svg = w->findChild<ThemeAwareSvg *>();
        // Has to be fatal, because the lines after it dereference the pointer.
        ASSERT_NE(svg, nullptr);
        EXPECT_TRUE(svg->isLoaded());
        EXPECT_FALSE(svg->failed());
        EXPECT_EQ(svg->sizeHint(), QSize(200, 200));
    }
    EXPECT_EQ(rule.background().points, 7);
    // No event processing comes between construction and the check, so a failed load must already
    // be known when the constructor returns. The size hint then drops from 200 to 24, the size of
    // the error icon.
    ThemeAwareSvg missing(QStringLiteral("assets/images/empty/none.svg"));
    EXPECT_TRUE(missing.failed());
    EXPECT_EQ(missing.sizeHint(), QSize(24, 24));
}

// The group starts at three eighths of the free height, a quarter less than centring would give:
// for 400 the middle is 200 and the result 150. Negative free height, when the group is taller
// than the view, is held at 0.
TEST(NullStatusTest, SitsAQuarterAboveTheMiddle)
{
    EXPECT_EQ(nullStatusTop(400), 150);
    EXPECT_EQ(nullStatusTop(-10), 0);
    NullStatus status(QStringLiteral("No data"), new DataEmptyIllustration);
    status.resize(600, 800);
    status.show();
    const QRect group = status.groupRect();
    // QRect::center() works on whole pixels with right() at left + width - 1. A group centred in
    // 600 pixels therefore reports 299, not 300.
    EXPECT_EQ(group.center().x(), 299);
    // Free height is what remains of the 800 after the group itself, so the expected top follows
    // the group's real height and does not depend on font metrics.
    EXPECT_EQ(group.top(), int(std::lround(nullStatusTop(800 - group.height()))));
    EXPECT_EQ(status.illustration()->geometry().top(), group.top());
}

TEST(DisabledMaskTest, GreysAndLightensButKeepsAlphaAndTheChild)
{
    // Black has no luminance, so what remains is the added 30, and the alpha of 128 passes through
    // unchanged.
    EXPECT_EQ(disabledMaskPixel(qRgba(0, 0, 0, 128)), qRgba(30, 30, 30, 128));
    // White plus 30 would overflow the channel, so it has to stop at 255.
    EXPECT_EQ(disabledMaskPixel(qRgb(255, 255, 255)), qRgb(255, 255, 255));
    const QRgb red = disabledMaskPixel(qRgb(255, 0, 0));
    EXPECT_EQ(qRed(red), 84); // 0.2126 * 255 + 30
    EXPECT_EQ(qGreen(red), qRed(red));

    auto *field = new QLineEdit;
    DisabledMask mask(field);
    mask.show();
    QTest::keyClicks(field, QStringLiteral("typed"));
    mask.setMasked(true);
    const QImage grey = mask.grab().toImage();
    // Taking the mask off must leave the same child in place with its typed text, so masking may
    // not rebuild or replace the widget.
    mask.setMasked(false);
    EXPECT_EQ(mask.child(), field);
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    EXPECT_TRUE(field->isEnabled()) << "the mask does not block input";
    // Masked, every pixel drawn is grey.
    for (int y = 0; y < grey.height(); y += 7) {
        for (int x = 0; x < grey.width(); x += 7) {
            const QRgb p = grey.pixel(x, y);
            EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
        }
    }
}

} // namespace

namespace {

TEST(CommonChipTest, TheDeleteControlAsksForDeletion)
{
    CommonChip chip(QStringLiteral("keyword"));
    chip.resize(chip.sizeHint());
    chip.show();
    EXPECT_EQ(chip.height(), 32);
    QSignalSpy deleteRequested(&chip, &CommonChip::deleteRequested);
    // Well inside the label, halfway down the 32 pixel chip.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(10, 16));
    EXPECT_EQ(deleteRequested.count(), 0) << "the label is no delete control";
    QTest::mouseClick(chip.deleteButton(), Qt::LeftButton);
    EXPECT_EQ(deleteRequested.count(), 1);
    EXPECT_GT(chip.deleteButton()->x(), 8 + 4);
}

// The box does not change itself. A click emits the value it would like to have, and value() stays
// as it was until the owner calls setValue().
TEST(CommonCheckBoxTest, AsksForTheOtherValueAndShowsWhatItIsGiven)
{
    CommonCheckBox box(false);
    box.show();
    QSignalSpy changed(&box, &CommonCheckBox::changed);
    QTest::mouseClick(&box, Qt::LeftButton);
    // Fatal, because first() on an empty spy would be invalid.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toBool(), true);
    EXPECT_FALSE(box.value()) << "the owner decides";
    box.setValue(true);
    QTest::keyClick(&box, Qt::Key_Space);
    // The owner has set the box to true, so the space key now asks for false. Reading last() picks
    // out this newest request.
    EXPECT_EQ(changed.last().first().toBool(), false);
    EXPECT_EQ(box.sizeHint(), QSize(48, 48));
}

} // namespace

TEST(PasswordFieldTest, MaskedUntilTheEyeShowsItAndEnterSubmits)
{
    CommonTextField field({.text = QStringLiteral("s3cret"), .labelText = QStringLiteral("Password"), .obscureText = true});
    // The height depends on the width, so it is asked for with the same 280 the field is given.
    field.resize(280, field.heightForWidth(280));
    field.show();
    auto *line = qobject_cast<QLineEdit *>(field.editor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(field.text(), "s3cret");
    EXPECT_TRUE(field.isObscured());
    // displayText() is what the line edit paints, with mask characters in place of the text, while
    // text() still returns the real content.
    EXPECT_FALSE(line->displayText().contains(QStringLiteral("s3cret")));
    EXPECT_EQ(line->accessibleName(), "Password");

    // The eye is a keyboard-reachable toggle that flips only the masking.
    CommonIconButton *eye = field.obscureToggle();
    ASSERT_NE(eye, nullptr);
    EXPECT_TRUE(eye->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(eye->accessibleName().isEmpty());
    EXPECT_EQ(eye->commonIcon(), CommonIcon::visibility);
    // The eye's geometry is relative to the field and the field's is relative to its own parent.
    // Adding the field's position brings both into one coordinate system.
    EXPECT_TRUE(field.geometry().contains(eye->geometry().translated(field.pos())));
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_FALSE(field.isObscured());
    EXPECT_TRUE(eye->isChecked());
    // The icon follows the masking: visibility while the text is hidden, visibilityOff while it is
    // readable.
    EXPECT_EQ(eye->commonIcon(), CommonIcon::visibilityOff);
    EXPECT_EQ(line->displayText(), "s3cret");
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_TRUE(field.isObscured());
    EXPECT_EQ(field.text(), "s3cret");

    QSignalSpy submitted(&field, &CommonTextField::submitted);
    // Sent to the inner line edit, so the field has to pass Return on as its own submitted signal.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
}
