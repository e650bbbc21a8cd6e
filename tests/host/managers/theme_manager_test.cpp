// The theme manager and the colour scheme cells over a real state container.

#include "managers/theme_manager.h"
#include "models/settings_props.h"
#include "platform/system_appearance.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/theme_providers.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marigold;

namespace {

// The desktop as the test sets it.
class SetAppearance final : public SystemAppearance {
public:
    QCoro::Task<void> load() override { co_return; }
    // An empty value stands for a desktop that gives no accent, which makes the manager use its
    // fallback colour.
    [[nodiscard]] std::optional<quint32> accentColor() const override { return accent; }
    [[nodiscard]] std::optional<bool> prefersDark() const override { return dark; }
    [[nodiscard]] std::optional<double> textScaleFactor() const override { return std::nullopt; }

    void setAccent(std::optional<quint32> value)
    {
        // Stored before the signal, which carries no value: a listener has to read the new colour
        // back through accentColor(). setDark() keeps the same order.
        accent = value;
        Q_EMIT accentColorChanged();
    }
    void setDark(bool value)
    {
        dark = value;
        Q_EMIT prefersDarkChanged();
    }

    std::optional<quint32> accent;
    std::optional<bool> dark;
};

// Expected schemes come from the generator itself, so the tests check which seed, variant and
// brightness were chosen, not the colours made from them. The default variant is the one that
// untouched settings use.
ColorScheme scheme(quint32 seed, bool dark, DynamicSchemeVariant variant = DynamicSchemeVariant::content)
{
    return generateColorScheme(seed, variant, dark);
}

struct ThemeManagerFixture : ::testing::Test {
    StateContainer container;
    SetAppearance appearance;

    void setTheme(const std::function<void(ThemeProps &)> &change)
    {
        // Changes a copy and hands it back, so the container gets a new value that it can compare
        // with the old one.
        container.update(themeSettingProvider, [&](const ThemeProps &t) {
            ThemeProps next = t;
            change(next);
            return next;
        });
    }
};

} // namespace

TEST(ThemeRules, TextScaleBrightnessAndTopPadding)
{
    // The flag chooses between the stored scale and the second argument, and either is held
    // between 0.8 and 1.4: a stored 2.0 gives 1.4, a stored 0.5 gives 0.8, and 1.6 from the second
    // argument gives 1.4.
    EXPECT_DOUBLE_EQ(resolveTextScale(TextScale{true, 2.0}, 1.0), 1.4);
    EXPECT_DOUBLE_EQ(resolveTextScale(TextScale{true, 0.5}, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(resolveTextScale(TextScale{false, 2.0}, 1.1), 1.1);
    EXPECT_DOUBLE_EQ(resolveTextScale(TextScale{false, 1.0}, 1.6), 1.4);

    // The second argument counts only for ThemeMode::system; a fixed mode wins over it.
    EXPECT_EQ(themeBrightness(ThemeMode::light, Brightness::dark), Brightness::light);
    EXPECT_EQ(themeBrightness(ThemeMode::dark, Brightness::light), Brightness::dark);
    EXPECT_EQ(themeBrightness(ThemeMode::system, Brightness::dark), Brightness::dark);

    // Too large a padding is replaced, not capped: 300 at a height of 800 gives 20, while 240 is
    // kept as it is.
    EXPECT_DOUBLE_EQ(effectiveTopPadding(300, 800), 20);
    EXPECT_DOUBLE_EQ(effectiveTopPadding(28, 800), 28);
    EXPECT_DOUBLE_EQ(effectiveTopPadding(240, 800), 240);
}

TEST_F(ThemeManagerFixture, SchemeSeedIsTheGivenColourElseTheSettingElseTheAccent)
{
    const ColorSchemeRequest light{Brightness::light, std::nullopt, false};
    EXPECT_EQ(colorSchemeSeed(light, 0xFF112233, 0xFF445566), 0xFF112233u);
    EXPECT_EQ(colorSchemeSeed(light, std::nullopt, 0xFF445566), 0xFF445566u);
    // The colour in the request wins over the setting and the accent. The last flag only passes
    // over the setting, so the case below ends at the accent.
    EXPECT_EQ(colorSchemeSeed({Brightness::light, 0xFF778899u, false}, 0xFF112233, 0xFF445566), 0xFF778899u);
    EXPECT_EQ(colorSchemeSeed({Brightness::dark, std::nullopt, true}, 0xFF112233, 0xFF445566), 0xFF445566u);

    // The accent and the stored colour differ, so each scheme read below shows which of them was
    // its seed.
    container.set(systemAccentColorProvider, 0xFF336699u);
    setTheme([](ThemeProps &t) {
        t.primaryColor = 0xFF795548;
        t.schemeVariant = DynamicSchemeVariant::tonalSpot;
    });
    EXPECT_EQ(container.read(genColorSchemeProvider({Brightness::light, std::nullopt, false})),
              scheme(0xFF795548u, false, DynamicSchemeVariant::tonalSpot));
    // Dark with ignoreConfig: the stored colour is passed over for the desktop's.
    EXPECT_EQ(container.read(genColorSchemeProvider({Brightness::dark, std::nullopt, true})),
              scheme(0xFF336699u, true, DynamicSchemeVariant::tonalSpot));
}

TEST_F(ThemeManagerFixture, SchemeCellsChangeOnlyWhenTheirSchemeDoes)
{
    const auto cell = genColorSchemeProvider({Brightness::light, std::nullopt, false});
    int changes = 0;
    auto watch = container.watch(cell, [&](const ColorScheme &, const ColorScheme &) { ++changes; });
    // Neither change can matter to this cell: text scale is no part of a scheme, and the
    // brightness is fixed by the request, whatever the theme mode says.
    setTheme([](ThemeProps &t) { t.textScale = TextScale{true, 1.2}; });
    setTheme([](ThemeProps &t) { t.themeMode = ThemeMode::dark; });
    container.set(systemAccentColorProvider, 0xFF000000u); // not used while a primary colour is set
    EXPECT_EQ(changes, 0);
    setTheme([](ThemeProps &t) { t.schemeVariant = DynamicSchemeVariant::fruitSalad; });
    EXPECT_EQ(changes, 1);
    // The seed is the primary colour that fresh settings hold. The accent was set to black above,
    // so it cannot be the source.
    EXPECT_EQ(container.read(cell), scheme(0xFF03A9F4u, false, DynamicSchemeVariant::fruitSalad));
}

TEST_F(ThemeManagerFixture, BuildsFromTheSettingsAndFollowsThem)
{
    ThemeManager manager(container, appearance, new QLabel);
    QSignalSpy built(&manager, &ThemeManager::built);
    // The constructor builds once by itself, before the spy or an event loop could have a part in
    // it.
    EXPECT_EQ(manager.buildCount(), 1);
    EXPECT_EQ(manager.scheme(), scheme(0xFF03A9F4u, false));
    EXPECT_DOUBLE_EQ(manager.textScale(), 1.0);

    setTheme([](ThemeProps &t) { t.themeMode = ThemeMode::dark; });
    // At least one, as a single change of the settings may lead to more than one build; what
    // counts is that the last one carries the current scheme.
    ASSERT_GE(built.count(), 1);
    EXPECT_EQ(manager.scheme(), scheme(0xFF03A9F4u, true));
    EXPECT_EQ(built.constLast().at(0).value<ColorScheme>(), manager.scheme());

    setTheme([](ThemeProps &t) { t.textScale = TextScale{true, 2.0}; });
    EXPECT_DOUBLE_EQ(manager.textScale(), 1.4);

    setTheme([](ThemeProps &t) { t.pureBlack = true; });
    EXPECT_EQ(manager.scheme().surface, 0xFF000000u);
    setTheme([](ThemeProps &t) { t.themeMode = ThemeMode::light; });
    EXPECT_NE(manager.scheme().surface, 0xFF000000u); // pure black is for dark only

    // An unrelated change builds nothing.
    const int before = manager.buildCount();
    // This is the list primaryColors, not the primaryColor that seeds the scheme.
    setTheme([](ThemeProps &t) { t.primaryColors = {0xFF000000}; });
    EXPECT_EQ(manager.buildCount(), before);
}

TEST_F(ThemeManagerFixture, WithoutAStoredColourTheDesktopAccentAndBrightnessAreFollowed)
{
    // Fresh settings hold a primary colour that would hide the accent, and a fixed theme mode
    // would hide the desktop's brightness, so both are cleared first.
    setTheme([](ThemeProps &t) {
        t.primaryColor = std::nullopt;
        t.themeMode = ThemeMode::system;
    });
    ThemeManager manager(container, appearance);
    // No desktop values: the fallback colour, light.
    EXPECT_EQ(container.read(systemAccentColorProvider), 0xFF03A9F4u);
    EXPECT_EQ(manager.brightness(), Brightness::light);
    EXPECT_EQ(manager.scheme(), scheme(0xFF03A9F4u, false));

    // The manager listens to the desktop and writes the value into the container's system cells,
    // from which the scheme is then derived.
    appearance.setAccent(0xFF336699u);
    EXPECT_EQ(manager.scheme(), scheme(0xFF336699u, false));
    appearance.setDark(true);
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::dark);
    EXPECT_EQ(manager.scheme(), scheme(0xFF336699u, true));
    // Losing the accent brings back the fallback colour, while the dark setting made above stays
    // in force.
    appearance.setAccent(std::nullopt);
    EXPECT_EQ(manager.scheme(), scheme(0xFF03A9F4u, true));
}

TEST_F(ThemeManagerFixture, ABuildReachesTheWidgetsAndTheSizeIsReported)
{
    ThemeManager manager(container, appearance, new QLabel);
    // Connected after the constructor's own build, so the widgets learn of a theme only through
    // the change of settings below.
    QObject::connect(&manager, &ThemeManager::built, &ThemeScope::instance(), &ThemeScope::publish);
    QSignalSpy sizes(&manager, &ThemeManager::viewSizeChanged);

    setTheme([](ThemeProps &t) {
        t.themeMode = ThemeMode::dark;
        t.textScale = TextScale{true, 1.4};
    });
    EXPECT_EQ(tokens().scheme, manager.scheme());
    EXPECT_TRUE(tokens().dark);
    EXPECT_DOUBLE_EQ(currentTheme().textScale(), 1.4);
    EXPECT_DOUBLE_EQ(getWidgetHeight(1), 96);

    manager.resize(640, 480);
    // Qt holds back the resize event of a hidden widget until it is shown, so the size is read
    // only after this.
    manager.show();
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.constLast().at(0).toSizeF(), QSizeF(640, 480));

    // The scope is one shared instance that outlives the test. Publishing a light scheme at scale
    // 1.0 keeps the dark one at 1.4 from reaching tests that run later in this process.
    ThemeScope::instance().publish(scheme(0xFF03A9F4u, false), 1.0);
}
