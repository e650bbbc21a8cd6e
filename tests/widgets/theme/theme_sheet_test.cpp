// A sheet of the tokens for a person to look at: set MARIGOLD_SCREENSHOT_DIR
// and the test writes theme_sheet.png there. It checks that text drawn in a
// role's "on" colour stands out from the role.

#include "common/extensions.h"
#include "models/settings_props.h"
#include "support/screenshot.h"
#include "widgets/theme/common_theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace marigold;

namespace {

// Relative luminance from 0 for black to 1 for white. Each channel is made linear before
// weighting, because the stored sRGB values are not proportional to light. The three weights add
// up to 1.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Sorting the two luminances makes the argument order irrelevant and keeps the ratio at 1 or more.
// The 0.05 also avoids a division by zero for black: white on black gives 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Swatch {
    const char *label;
    QColor fill;
    QColor text;
};

} // namespace

TEST(ThemeSheet, OnColoursReadOnTheirRoles)
{
    const QList<std::pair<quint32, DynamicSchemeVariant>> rows{
        {0xFF03A9F4u, DynamicSchemeVariant::content},  {0xFF795548u, DynamicSchemeVariant::tonalSpot},
        {0xFFFFFF00u, DynamicSchemeVariant::fidelity}, {0xFF665390u, DynamicSchemeVariant::expressive},
        {0xFFABD397u, DynamicSchemeVariant::vibrant},  {0xFF808080u, DynamicSchemeVariant::monochrome},
    };
    constexpr int kCell = 120, kRowHeight = 64;
    // Light and dark halves of eight cells each stand side by side with a gap of 20, so the sheet
    // is 1940 wide; six rows make it 394 high.
    QImage sheet(kCell * 8 * 2 + 20, kRowHeight * int(rows.size()) + 10, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the gap and the bottom strip are not painted later.
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (int r = 0; r < rows.size(); ++r) {
        for (const bool dark : {false, true}) {
            const auto theme = std::make_shared<const Theme>(
                Theme::build(generateColorScheme(rows[r].first, rows[r].second, dark), 1.0));
            // The theme is shared with the pieces, and the reference to its colours below stays
            // valid because the pointer lives for the whole pass.
            const CommonTheme pieces(theme, 1.0);
            const SchemeColors &c = theme->colors;
            const QList<Swatch> swatches{
                {"primary", c.primary, c.onPrimary},
                {"container", c.primaryContainer, c.onPrimaryContainer},
                {"darken3", pieces.darken3PrimaryContainer(), c.onPrimaryContainer},
                {"secondary", c.secondaryContainer, c.onSecondaryContainer},
                {"tertiary", c.tertiaryContainer, c.onTertiaryContainer},
                {"error", c.errorContainer, c.onErrorContainer},
                {"surface", c.surface, c.onSurface},
                {"container", c.surfaceContainerHigh, c.onSurfaceVariant},
            };
            // The dark half starts at 120 x 8 + 20 = 980.
            const int x0 = dark ? kCell * 8 + 20 : 0;
            painter.fillRect(QRect(x0, r * kRowHeight, kCell * 8, kRowHeight), c.surface);
            for (int i = 0; i < swatches.size(); ++i) {
                const Swatch &s = swatches[i];
                const QRectF box(x0 + i * kCell + 4, r * kRowHeight + 6, kCell - 8, kRowHeight - 12);
                // The pen still holds the text colour of the previous swatch and would outline
                // this box.
                painter.setPen(Qt::NoPen);
                painter.setBrush(s.fill);
                painter.drawRoundedRect(box, theme->radii.medium, theme->radii.medium);
                painter.setPen(s.text);
                painter.setFont(theme->text.labelLarge.font);
                painter.drawText(box, Qt::AlignCenter,
                                 QString::fromLatin1(s.label) + QStringLiteral("\n") + enumName(rows[r].second));
                // The index refers to the "darken3" entry, so it must change if the list above is
                // reordered. The check does not abort on failure, so the rest of the sheet is
                // still drawn and kept for looking at.
                if (i != 2) { // the darkened container is a fill for accents, not for text
                    EXPECT_GE(contrast(s.fill, s.text), 3.0)
                        << s.label << " on " << enumName(rows[r].second).toStdString();
                }
            }
        }
    }
    // Painting has to end before the image is handed over, since the painter is still active on
    // it.
    painter.end();
    EXPECT_TRUE(test::keepScreenshot(sheet, QStringLiteral("theme_sheet.png")));
}
