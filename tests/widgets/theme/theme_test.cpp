// The design tokens, the theme pieces of one build and the measures.

#include "common/extensions.h"
#include "models/settings_props.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/button_themes.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

// Builds a theme apart from the published one, so tests that use it neither read nor change the
// shared ThemeScope.
std::shared_ptr<const Theme> themeFor(quint32 seed, bool dark, double scale = 1.0)
{
    return std::make_shared<const Theme>(
        Theme::build(generateColorScheme(seed, DynamicSchemeVariant::content, dark), scale));
}

// Restores the default theme and animation factor after a test that changes them.
struct ScopeGuard {
    // Both settings are global to the process, so later tests would otherwise see them. The guard
    // is declared first in a test and therefore runs last, after the spies and animations there
    // are gone, and it also runs when an ASSERT leaves the test early.
    ~ScopeGuard()
    {
        ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, false), 1.0);
        setAnimationFactor(1.0);
    }
};

} // namespace

// The accepted range is 0.8 to 1.4. NaN compares false with every bound, so it needs its own case
// and falls back to 1.0.
TEST(TextScale, SizesFollowTheClampedScale)
{
    EXPECT_DOUBLE_EQ(clampTextScale(2.0), 1.4);
    EXPECT_DOUBLE_EQ(clampTextScale(0.5), 0.8);
    EXPECT_DOUBLE_EQ(clampTextScale(1.1), 1.1);
    EXPECT_DOUBLE_EQ(clampTextScale(std::nan("")), 1.0);

    struct Row {
        int rows;
        double scale;
        double height;
    };
    // A row is 80 high and rows are 14 apart, with no gap after the last: 2 x 80 + 14 = 174. At
    // scale 1.4 the row grows to 96 but the gap stays, so three rows take 3 x 96 + 2 x 14 = 316.
    // At 0.8 both shrink by a tenth, to 72 and 12.6; the expected value adds and removes one gap
    // to show that. Zero or negative counts give 0, not a negative height.
    for (const Row &r : {Row{1, 1.0, 80}, Row{2, 1.0, 174}, Row{0, 1.0, 0}, Row{1, 1.4, 96}, Row{3, 1.4, 316},
                         Row{1, 0.8, 72 + 12.6 - 12.6}, Row{-2, 1.0, 0}})
        EXPECT_DOUBLE_EQ(getWidgetHeight(r.rows, r.scale), r.height) << r.rows << " rows at " << r.scale;

    // mAp shrinks with small text but never grows.
    EXPECT_DOUBLE_EQ(mAp(16, 1.4), 16);
    // Sizes follow half of the change in text scale: 0.8 gives a factor of 0.9, so 16 becomes
    // 14.4, and 1.4 gives 1.2, so ap returns 19.2.
    EXPECT_DOUBLE_EQ(mAp(16, 0.8), 14.4);
    EXPECT_DOUBLE_EQ(ap(16, 1.4), 19.2);
}

// The comparisons are strict, so a derived colour equal to its container fails. The seeds include
// black, which has no hue of its own to build a scheme from.
TEST(CommonTheme, DerivedContainersAreDarkerInLightAndLighterInDark)
{
    for (const quint32 seed : {0xFF03A9F4u, 0xFF795548u, 0xFFFFFF00u, 0xFF665390u, 0xFF000000u}) {
        SCOPED_TRACE(QString::number(seed, 16).toStdString());
        const CommonTheme light(themeFor(seed, false), 1.0);
        const CommonTheme dark(themeFor(seed, true), 1.0);
        EXPECT_LT(light.darken3PrimaryContainer().lightnessF(), light.context().colors.primaryContainer.lightnessF());
        EXPECT_LT(light.darken2SecondaryContainer().lightnessF(),
                  light.context().colors.secondaryContainer.lightnessF());
        EXPECT_GT(dark.darken3PrimaryContainer().lightnessF(), dark.context().colors.primaryContainer.lightnessF());
        EXPECT_GT(dark.darken2SecondaryContainer().lightnessF(), dark.context().colors.secondaryContainer.lightnessF());
    }
    // 30 % of the way to black.
    const CommonTheme light(themeFor(0xFF03A9F4u, false), 1.0);
    const QColor container = light.context().colors.primaryContainer;
    // Mixing 30 % black into a channel leaves 70 % of it, and the tolerance takes up the rounding
    // of stored colour channels.
    EXPECT_NEAR(light.darken3PrimaryContainer().redF(), container.redF() * 0.7, 1e-3);
}

TEST(CommonTheme, DerivedColoursAreKeptForTheBuildAndTheScaleIsClamped)
{
    // The theme is built at scale 1.0 while the pieces get 2.0, so the result below shows that
    // CommonTheme clamps its own argument.
    const CommonTheme theme(themeFor(0xFF03A9F4u, false), 2.0);
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.4);
    // A derived colour is computed on first use and stored under the name of its accessor, even
    // though the object is const. Asking for one colour must not fill the entry of another.
    EXPECT_FALSE(theme.isCached(QStringLiteral("darken3PrimaryContainer")));
    const QColor first = theme.darken3PrimaryContainer();
    EXPECT_TRUE(theme.isCached(QStringLiteral("darken3PrimaryContainer")));
    EXPECT_EQ(theme.darken3PrimaryContainer(), first);
    EXPECT_FALSE(theme.isCached(QStringLiteral("darken2SecondaryContainer")));
}

TEST(Measure, LineHeightsFollowTheScaleAndAreLaidOutOnce)
{
    const Measure normal(themeFor(0xFF03A9F4u, false, 1.0));
    EXPECT_DOUBLE_EQ(normal.bodyMediumHeight(), 20);
    EXPECT_DOUBLE_EQ(normal.bodyMediumHeight(), 20);
    // The second call above must come from the cache, so the count is still 1. The three other
    // styles then add one layout each, which makes 4; equal heights do not share an entry.
    EXPECT_EQ(normal.layoutCount(), 1);
    EXPECT_DOUBLE_EQ(normal.titleMediumHeight(), 24);
    EXPECT_DOUBLE_EQ(normal.bodyLargeHeight(), 24);
    EXPECT_DOUBLE_EQ(normal.titleSmallHeight(), 20);
    EXPECT_EQ(normal.layoutCount(), 4);

    const Measure large(themeFor(0xFF03A9F4u, false, 1.4));
    // Line heights take the full text scale, 20 x 1.4 = 28, unlike ap, which follows half of it.
    EXPECT_DOUBLE_EQ(large.bodyMediumHeight(), 28);
}

TEST(Measure, LongTextWrapsAndOverflowsItsLineLimit)
{
    const Measure measure(themeFor(0xFF03A9F4u, false));
    const QString text = QStringLiteral("a rather long line of text that cannot fit in a narrow box");
    // Without a width limit the text stays on one line. Its width above 150 makes sure that the
    // limit of 100 used next really forces a wrap.
    const QSizeF oneLine = measure.computeTextSize(MeasuredText(text));
    EXPECT_DOUBLE_EQ(oneLine.height(), 20);
    EXPECT_GT(oneLine.width(), 150);

    const TextLayoutResult wrapped = measure.computeText(MeasuredText(text), 100.0);
    // More than two lines are needed here, or the two-line limit below would cut nothing.
    EXPECT_GT(wrapped.lines.size(), 2);
    EXPECT_DOUBLE_EQ(wrapped.size.height(), 20.0 * double(wrapped.lines.size()));
    EXPECT_LE(wrapped.size.width(), 100.0);
    EXPECT_FALSE(wrapped.didExceedMaxLines);

    const MeasuredText twoLines(text, std::nullopt, 2);
    const TextLayoutResult cut = measure.computeText(twoLines, 100.0);
    EXPECT_TRUE(cut.didExceedMaxLines);
    EXPECT_EQ(cut.lines.size(), 2);
    // The cut is marked with three full stops, not with the single ellipsis character.
    EXPECT_TRUE(cut.lines.constLast().endsWith(QStringLiteral("...")));
    EXPECT_TRUE(measure.computeTextIsOverflow(twoLines, 100.0));
    // Overflow depends on the width as well as the line limit: the same text fits when 2000 pixels
    // are available.
    EXPECT_FALSE(measure.computeTextIsOverflow(twoLines, 2000.0));
    // An empty text still takes a line.
    EXPECT_DOUBLE_EQ(measure.computeTextSize(MeasuredText(QString())).height(), 20);
}

TEST(Theme, TokensComeFromTheSchemeAndTheScale)
{
    const ColorScheme scheme = generateColorScheme(0xFF665390u, DynamicSchemeVariant::tonalSpot, true);
    const Theme theme = Theme::build(scheme, 1.2);
    EXPECT_TRUE(theme.dark);
    // The scheme holds packed ARGB numbers and the theme holds QColor, so the colours are compared
    // in packed form.
    EXPECT_EQ(theme.colors.primary.rgba(), scheme.primary);
    EXPECT_EQ(theme.colors.onInverseSurface.rgba(), scheme.onInverseSurface);
    EXPECT_EQ(theme.text.bodyMedium.color, theme.colors.onSurface);
    EXPECT_EQ(theme.text.bodyMedium.font.pixelSize(), 17); // 14 x 1.2, rounded
    EXPECT_DOUBLE_EQ(theme.text.bodyMedium.lineHeight, 24);
    // At scale 1.2 this is 20 x 1.1 = 22, while the line height above takes the whole scale, 20 x
    // 1.2 = 24.
    EXPECT_DOUBLE_EQ(theme.buttons.minIcon.iconSize, ap(20, 1.2));

    const QPalette palette = paletteOf(theme);
    EXPECT_EQ(palette.color(QPalette::Window), theme.colors.surface);
    EXPECT_EQ(palette.color(QPalette::Highlight), theme.colors.primary);
}

TEST(Theme, PureBlackDarkensTheSurfaces)
{
    const ColorScheme scheme = generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, true);
    // With the switch off, the scheme must come back unchanged. With it on, the surface becomes
    // opaque black and the containers get darker, but the accent colours stay.
    EXPECT_EQ(toPureBlack(scheme, false), scheme);
    const ColorScheme black = toPureBlack(scheme, true);
    EXPECT_EQ(black.surface, 0xFF000000u);
    EXPECT_LT(QColor::fromRgba(black.surfaceContainer).lightnessF(),
              QColor::fromRgba(scheme.surfaceContainer).lightnessF());
    EXPECT_EQ(black.primary, scheme.primary);
}

// Publishing replaces theme, measure and application palette together and announces it with a
// single signal. The requested scale of 2.0 is clamped to 1.4 on the way, so the row height is 96
// and the line height 28.
TEST(ThemeScope, APublishedBuildReplacesThemeAndMeasure)
{
    ScopeGuard guard;
    QSignalSpy changed(&ThemeScope::instance(), &ThemeScope::changed);
    // Taken before publishing, so that the comparison below can tell a new measure from the old
    // one.
    const auto oldMeasure = ThemeScope::instance().measurePtr();
    const ColorScheme dark = generateColorScheme(0xFF795548u, DynamicSchemeVariant::vibrant, true);
    ThemeScope::instance().publish(dark, 2.0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tokens().scheme, dark);
    EXPECT_DOUBLE_EQ(currentTheme().textScale(), 1.4);
    EXPECT_NE(ThemeScope::instance().measurePtr(), oldMeasure);
    EXPECT_DOUBLE_EQ(currentMeasure().bodyMediumHeight(), 28);
    // Without a scale argument these helpers use the published scale, so their results change with
    // each published build.
    EXPECT_DOUBLE_EQ(getWidgetHeight(1), 96);
    EXPECT_DOUBLE_EQ(mAp(16), 16);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), tokens().colors.surface);
}

TEST(Animation, FactorZeroEndsAnAnimationAtOnce)
{
    ScopeGuard guard;
    QVariantAnimation animation;
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    setAnimationFactor(0);
    EXPECT_EQ(scaledDuration(300ms), 0ms);
    // With a factor of 0 the animation must finish inside this call, as no event loop runs here.
    // Code waiting for the finished signal still gets it, and the value is already the target.
    animateTo(animation, 1.0, tokens().durations.transition);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 1.0);

    // At full speed it runs, and a new target starts from where it is.
    setAnimationFactor(1);
    EXPECT_EQ(scaledDuration(300ms), 300ms);
    animateTo(animation, 0.0, 300ms);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    // The start value is the 1.0 where the previous run ended, so changing the target does not
    // make the value jump.
    EXPECT_DOUBLE_EQ(animation.startValue().toDouble(), 1.0);
    // Negative factors are raised to 0, which would otherwise give negative durations.
    setAnimationFactor(-3);
    EXPECT_EQ(animationFactor(), 0.0);
}

TEST(ScrollBehavior, OnlyVerticalScrollingOnTheDesktopGetsABar)
{
    EXPECT_TRUE(showsScrollBar(Qt::Vertical, SupportPlatform::MacOS));
    EXPECT_TRUE(showsScrollBar(Qt::Vertical, SupportPlatform::Linux));
    EXPECT_FALSE(showsScrollBar(Qt::Horizontal, SupportPlatform::MacOS));
    EXPECT_FALSE(showsScrollBar(Qt::Vertical, SupportPlatform::Android));

    QScrollArea list;
    BaseScrollBehavior::apply(&list);
    // The behaviour installs its own bar in the area, so a pointer to the vertical bar should be
    // fetched after apply.
    EXPECT_NE(qobject_cast<CommonScrollBar *>(list.verticalScrollBar()), nullptr);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QScrollArea side;
    HiddenBarScrollBehavior::apply(&side);
    EXPECT_EQ(side.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(side.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

namespace {
// The event is delivered synchronously, so its effect can be checked right after the call. The
// buttons argument is the state after the event, which is why a release passes NoButton.
void sendMouse(QWidget *to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}
} // namespace

TEST(ScrollBehavior, ContentFollowsAMouseDragAndTheThumbCanBeDragged)
{
    QScrollArea area;
    auto *content = new QLabel(QStringLiteral("tall"));
    // Five times the height of the view, so there is a range to scroll.
    content->setMinimumSize(200, 2000);
    area.setWidget(content);
    BaseScrollBehavior::apply(&area);
    area.resize(220, 400);
    area.show();
    // Showing and resizing leave layout work in the event queue, and the range of the bar is not
    // reliable until it has run.
    QApplication::processEvents();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    QWidget *viewport = area.viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, {100, 300}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, {100, 250}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, {100, 150}, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, {100, 150}, Qt::NoButton);
    // The pointer went up from 300 to 150, and the whole distance from the press counts, including
    // the first step of 50.
    EXPECT_EQ(bar->value(), 150); // the content moved with the pointer

    // Dragging the thumb to the bottom end scrolls to the end.
    auto *thumbBar = qobject_cast<CommonScrollBar *>(bar);
    ASSERT_NE(thumbBar, nullptr);
    // Read after the content drag, because the thumb has moved with the value of 150 and a press
    // at its old place could miss it.
    const QRectF thumb = thumbBar->thumbRect();
    sendMouse(thumbBar, QEvent::MouseButtonPress, thumb.center(), Qt::LeftButton);
    // 1000 pixels is far beyond the 400 high area, so the value must stop at the maximum.
    sendMouse(thumbBar, QEvent::MouseMove, thumb.center() + QPointF(0, 1000), Qt::LeftButton);
    sendMouse(thumbBar, QEvent::MouseButtonRelease, thumb.center() + QPointF(0, 1000), Qt::NoButton);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(ScrollBehavior, ABarShowsExactlyWhileTheContentIsTallerThanTheView)
{
    QScrollArea area;
    auto *content = new QWidget;
    content->setMinimumSize(100, 1000);
    area.setWidget(content);
    // The content now follows the size of the view down to its minimum height, so that minimum
    // alone decides whether a bar is needed.
    area.setWidgetResizable(true);
    BaseScrollBehavior::apply(&area);
    area.resize(220, 400);
    area.show();
    QApplication::processEvents();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 300);
    EXPECT_LT(area.viewport()->geometry().right(), bar->mapTo(&area, QPoint(0, 0)).x()) << "the bar has its own column";
    EXPECT_GT(qobject_cast<CommonScrollBar *>(bar)->thumbRect().height(), 0);

    content->setMinimumSize(100, 100);
    // The new minimum size reaches the scroll area through a posted layout request, so the bar is
    // still there until events are processed.
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    // Once the bar is hidden, its column goes back to the viewport.
    EXPECT_EQ(area.viewport()->width(), area.contentsRect().width());
}

TEST(ScrollBehavior, TheThumbSpansThePageShareOfTheBar)
{
    struct Row {
        double length;
        int min, max, page, value;
        ThumbSpan span;
    };
    for (const Row &r : {
             // The content is range plus page, 600 + 200 = 800, so the thumb takes 400 x 200 / 800
             // = 100. The value moves it over the remaining 300: at 300 of 600 it starts at 150.
             // With a range of 100000 the share would be about 0.04, so the minimum of 18 applies.
             // An empty range fills the bar, and a bar without length gets an empty span despite
             // the minimum.
             Row{400, 0, 600, 200, 0, {0, 100}},     // a quarter of the content is shown
             Row{400, 0, 600, 200, 600, {300, 100}}, // at the end
             Row{400, 0, 600, 200, 300, {150, 100}},
             Row{400, 0, 100000, 10, 0, {0, 18}}, // never thinner than grabbable
             Row{400, 0, 0, 10, 0, {0, 400}},     // nothing to scroll
             Row{0, 0, 100, 10, 50, {0, 0}},
         }) {
        const ThumbSpan got = thumbSpan(r.length, r.min, r.max, r.page, r.value);
        EXPECT_DOUBLE_EQ(got.start, r.span.start);
        EXPECT_DOUBLE_EQ(got.length, r.span.length);
    }
}

TEST(ButtonThemes, ButtonsInsideAScopeUseTheCompactMetrics)
{
    QWidget window;
    auto *plain = new QPushButton(&window);
    auto *row = new QWidget;
    auto *compact = new QPushButton(row);
    // The scope takes the row in, so the button inside it has the scope as its grandparent. The
    // plain button shares the window but not the scope and keeps the normal metrics.
    auto *scope = new CommonMinFilledButtonTheme(row, &window);
    auto *iconScope = new CommonMinIconButtonTheme(new QPushButton, &window);
    const QWidget *iconButton = iconScope->findChild<QPushButton *>();

    EXPECT_EQ(filledButtonMetrics(plain), tokens().buttons.filled);
    EXPECT_EQ(filledButtonMetrics(compact), tokens().buttons.minFilled);
    EXPECT_EQ(compact->parentWidget()->parentWidget(), scope);
    EXPECT_DOUBLE_EQ(filledButtonMetrics(compact).paddingHorizontal, 8);
    EXPECT_DOUBLE_EQ(filledButtonMetrics(compact).paddingVertical, 0);
    EXPECT_TRUE(filledButtonMetrics(compact).shrinkTapTarget);
    // The two kinds of scope are independent: a filled-button scope leaves the icon metrics of the
    // same button as they were.
    EXPECT_EQ(iconButtonMetrics(compact), tokens().buttons.icon);
    EXPECT_EQ(iconButtonMetrics(iconButton), tokens().buttons.minIcon);
    EXPECT_DOUBLE_EQ(iconButtonMetrics(iconButton).paddingHorizontal, 4);
    // The literal sizes hold for a published text scale of 1.0, so this test relies on earlier
    // ones restoring the default theme.
    EXPECT_DOUBLE_EQ(iconButtonMetrics(iconButton).iconSize, 20);
}
