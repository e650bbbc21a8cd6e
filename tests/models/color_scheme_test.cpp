// Our colour space and schemes against reference values written by a separate
// implementation of the same published algorithm (tools/theme_fixture).

#include "common/color/hct.h"
#include "common/color/temperature.h"
#include "common/color/tonal_palette.h"
#include "models/color_scheme.h"
#include "models/settings_props.h"

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace marigold;
using namespace marigold::color;

namespace {

// The rows stay as split text with their kind in column 0. Scheme colours are found through the
// header by role name. The other two kinds are read by position: hct rows hold colour, hue,
// chroma, tone, and solve rows hold hue, chroma, tone, colour.
struct Fixture {
    QStringList schemeHeader;
    QList<QStringList> schemes;
    QList<QStringList> hcts;
    QList<QStringList> solves;
};

// The file is read on the first call, and later calls share the result. If it cannot be opened the
// lists stay empty, which is why the tests that compare against it first assert that their list
// has rows.
const Fixture &fixture()
{
    static const Fixture f = [] {
        Fixture out;
        QFile file(QStringLiteral(MARIGOLD_TEST_DATA_DIR "/models/data/color_schemes.tsv"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        QTextStream in(&file);
        // The first row of each kind is its header, tracked per kind so that it is left out of the
        // data. Blank lines and rows of another kind give -1 and are skipped.
        bool headerSeen[3] = {false, false, false};
        while (!in.atEnd()) {
            const QStringList row = in.readLine().split(QLatin1Char('\t'));
            const QString kind = row.value(0);
            const int k = kind == u"scheme" ? 0 : kind == u"hct" ? 1 : kind == u"solve" ? 2 : -1;
            if (k < 0)
                continue;
            if (!headerSeen[k]) {
                headerSeen[k] = true;
                if (k == 0)
                    out.schemeHeader = row;
                continue;
            }
            (k == 0 ? out.schemes : k == 1 ? out.hcts : out.solves).append(row);
        }
        return out;
    }();
    return f;
}

// Expects hex digits without a prefix. Unreadable text fails the running test but does not stop
// it, and the comparison goes on with the value returned.
quint32 argbOf(const QString &hex)
{
    bool ok = false;
    const quint32 v = hex.toUInt(&ok, 16);
    EXPECT_TRUE(ok) << hex.toStdString();
    return v;
}

// The entry name is a view that need not end in a null character, so its length is passed along.
// An unknown name records a failure, and tonalSpot is returned just to give the caller a valid
// value.
DynamicSchemeVariant variantOf(const QString &name)
{
    for (const auto &e : enumEntries<DynamicSchemeVariant>())
        if (QString::fromUtf8(e.name.data(), qsizetype(e.name.size())) == name)
            return e.value;
    ADD_FAILURE() << "unknown variant " << name.toStdString();
    return DynamicSchemeVariant::tonalSpot;
}

// Pads to eight digits, so a colour with alpha 0 keeps its leading zeros: 0x00336699 becomes
// "00336699".
QString hexOf(quint32 argb)
{
    return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TEST(ColorScheme, EveryVariantOfEverySeedMatchesTheReference)
{
    const Fixture &f = fixture();
    ASSERT_FALSE(f.schemes.isEmpty()) << "fixture missing";

    QSet<QString> seeds;
    QSet<QString> combos;
    QStringList mismatches;
    // Columns 1 to 3 hold the seed, the variant and the brightness; the role colours come after
    // them.
    for (const QStringList &row : f.schemes) {
        const quint32 seed = argbOf(row[1]);
        const bool dark = row[3] == u"dark";
        const ColorScheme scheme = generateColorScheme(seed, variantOf(row[2]), dark);
        EXPECT_EQ(scheme.dark, dark);
        seeds.insert(row[1]);
        combos.insert(row[2] + row[3]);
        for (const auto &role : ColorScheme::roles()) {
            // Looked up by name, so the order of roles in the code and of columns in the file may
            // differ. A missing name gives -1, and the assertion stops the test before that is
            // used as an index.
            const int column = f.schemeHeader.indexOf(QString::fromUtf8(role.name.data(), qsizetype(role.name.size())));
            ASSERT_GE(column, 0) << role.name;
            const quint32 want = argbOf(row[column]);
            const quint32 got = scheme.*role.member;
            if (want != got)
                mismatches << QStringLiteral("%1 %2 %3 %4: want %5 got %6")
                                  .arg(row[1], row[2], row[3],
                                       QString::fromUtf8(role.name.data(), qsizetype(role.name.size())), hexOf(want),
                                       hexOf(got));
        }
    }
    EXPECT_GE(seeds.size(), 8);
    // Counts distinct pairs of variant and brightness, so a variant added to the enum fails here
    // until the reference data covers it in both.
    EXPECT_EQ(combos.size(), qsizetype(enumEntries<DynamicSchemeVariant>().size() * 2));
    // The four leading columns hold no role. Together with the lookup by name, this also catches a
    // column in the file for a role the code does not have.
    EXPECT_EQ(f.schemeHeader.size() - 4, qsizetype(ColorScheme::kRoleCount));
    // Differences are gathered and reported once, with the first 40 listed, because one change in
    // the algorithm can alter a very large number of colours.
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " of " << f.schemes.size() * ColorScheme::kRoleCount
                                      << " colours differ, first:\n"
                                      << mismatches.mid(0, 40).join(QLatin1Char('\n')).toStdString();
}

TEST(Hct, HueChromaAndToneMatchTheReference)
{
    const Fixture &f = fixture();
    ASSERT_FALSE(f.hcts.isEmpty());
    for (const QStringList &row : f.hcts) {
        const Hct hct = Hct::fromArgb(argbOf(row[1]));
        SCOPED_TRACE(row[1].toStdString());
        // The tolerance leaves room for rounding in the last digits but not for a different
        // formula or constant.
        EXPECT_NEAR(hct.hue(), row[2].toDouble(), 1e-9);
        EXPECT_NEAR(hct.chroma(), row[3].toDouble(), 1e-9);
        EXPECT_NEAR(hct.tone(), row[4].toDouble(), 1e-9);
    }
}

TEST(Hct, SolverMatchesTheReference)
{
    const Fixture &f = fixture();
    ASSERT_FALSE(f.solves.isEmpty());
    QStringList mismatches;
    for (const QStringList &row : f.solves) {
        // The result is an integer colour, so it must match exactly; being off by one in a single
        // channel counts as a mismatch.
        const quint32 got = solveToArgb(row[1].toDouble(), row[2].toDouble(), row[3].toDouble());
        if (got != argbOf(row[4]))
            mismatches
                << QStringLiteral("hct(%1, %2, %3): want %4 got %5").arg(row[1], row[2], row[3], row[4], hexOf(got));
    }
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.mid(0, 20).join(QLatin1Char('\n')).toStdString();
}

TEST(Hct, ArgbSurvivesTheRoundTrip)
{
    // The reference table's colours plus a sweep through the cube.
    QList<quint32> colours;
    for (const QStringList &row : fixture().hcts)
        colours << argbOf(row[1]);
    // The step is odd and larger than 255, so all three channels change along the way. The loop
    // yields 1683 colours, enough by itself to pass the size check below.
    for (int v = 0; v < 256 * 256 * 256; v += 9973)
        colours << (0xFF000000u | quint32(v));
    ASSERT_GT(colours.size(), 1000);
    for (const quint32 argb : colours) {
        const Hct hct = Hct::fromArgb(argb);
        // The expected colour is forced to full alpha because toArgb gives an opaque one.
        // Comparing hex text makes a failure readable as a colour.
        EXPECT_EQ(hexOf(Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb()), hexOf(argb | 0xFF000000u));
    }
}

TEST(Hct, OutOfGamutRequestsKeepHueAndTone)
{
    // Chroma 200 exists nowhere in sRGB; the answer is the most chromatic colour
    // of that hue and tone.
    for (const double hue : {0.0, 90.0, 180.0, 270.0}) {
        const Hct hct = Hct::from(hue, 200.0, 50.0);
        // The tone is not met exactly because the result is rounded to 8-bit channels.
        EXPECT_NEAR(hct.tone(), 50.0, 0.5);
        // remainder() wraps the difference to between -180 and 180. For a requested hue of 0 a
        // result of 359.5 counts as -0.5, where plain subtraction would give 359.5.
        EXPECT_NEAR(std::remainder(hct.hue() - hue, 360.0), 0.0, 2.0);
        EXPECT_LT(hct.chroma(), 200.0);
        // Asks again with 5 less chroma: the first answer must be at least as chromatic as that
        // one, give or take 0.5, so a solver that gave up too early would show here.
        EXPECT_GE(hct.chroma(), Hct::from(hue, hct.chroma() - 5.0, 50.0).chroma() - 0.5);
    }
    // Tone 0 and 100 are black and white whatever the hue and chroma.
    EXPECT_EQ(Hct::from(120.0, 80.0, 0.0).toArgb(), 0xFF000000u);
    EXPECT_EQ(Hct::from(120.0, 80.0, 100.0).toArgb(), 0xFFFFFFFFu);
}

TEST(ColorScheme, SeedAlphaIsIgnoredAndDislikedTertiariesAreLifted)
{
    const auto variant = DynamicSchemeVariant::content;
    // The two seeds differ only in alpha, 00 against FF, and must give equal schemes.
    EXPECT_EQ(generateColorScheme(0x00336699u, variant, false), generateColorScheme(0xFF336699u, variant, false));
    // Dark yellow-green with chroma above 16 and tone below 65 is disliked.
    EXPECT_TRUE(isDisliked(Hct::from(100.0, 40.0, 40.0)));
    // The tone is raised from 40 to about 70, which is above the limit of 65, so the result no
    // longer counts as disliked by tone.
    EXPECT_NEAR(fixIfDisliked(Hct::from(100.0, 40.0, 40.0)).tone(), 70.0, 0.5);
    // Each of these two breaks one condition: tone 80 is too light, and hue 200 lies outside the
    // yellow-green range.
    EXPECT_FALSE(isDisliked(Hct::from(100.0, 40.0, 80.0)));
    EXPECT_FALSE(isDisliked(Hct::from(200.0, 40.0, 40.0)));
}
