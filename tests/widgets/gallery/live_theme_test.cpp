// A theme switch while the application runs: every page of the gallery (every
// widget of the kit on show, with its dialogs and sheets open) built in one
// brightness and switched to the other looks exactly like the same page built
// in the other.

#include "gallery.h"

#include "models/color_scheme.h"
#include "support/screenshot.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QCursor>
#include <QImage>

#include <gtest/gtest.h>

using namespace marigold;
using namespace marigold::gallery;

namespace {

constexpr quint32 kSeed = 0xFF6750A4u;

void publish(bool dark)
{
    ThemeScope::instance().publish(generateColorScheme(kSeed, DynamicSchemeVariant::tonalSpot, dark), 1.0);
}

void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The page as it shows, after `between` ran while it was on show.
QImage shot(const GalleryPage &page, const std::function<void()> &between = {})
{
    const GalleryContext context{ViewMode::desktop, QSize(1000, 720), false};
    std::unique_ptr<QWidget> root(showPage(page, context));
    settleEvents();
    if (between) {
        between();
        settleEvents();
    }
    QImage image = root->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    root.reset();
    settleEvents();
    return image;
}

struct Difference {
    int pixels = 0;
    QRect box;
};

Difference differenceOf(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = -1;
        return d;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                ++d.pixels;
                d.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return d;
}

// The widgets under a point of a freshly built page, innermost first.
QString widgetsAt(const GalleryPage &page, QPoint at)
{
    const GalleryContext context{ViewMode::desktop, QSize(1000, 720), false};
    std::unique_ptr<QWidget> root(showPage(page, context));
    settleEvents();
    QStringList names;
    for (QWidget *w = root->childAt(at); w && w != root.get(); w = w->parentWidget())
        names.append(QString::fromLatin1(w->metaObject()->className()));
    root.reset();
    settleEvents();
    return names.join(QStringLiteral(" < "));
}

struct LiveThemeGuard {
    LiveThemeGuard()
    {
        setAnimationFactor(0);
        QApplication::setCursorFlashTime(0); // a caret that blinks would differ by chance
        QCursor::setPos(-10000, -10000);     // nothing is hovered
    }
    ~LiveThemeGuard()
    {
        ThemeScope::instance().publish(generateColorScheme(0xFF03A9F4u, DynamicSchemeVariant::content, false), 1.0);
        setAnimationFactor(1);
    }
};

} // namespace

TEST(LiveTheme, EveryPageSwitchedWhileOnShowLooksAsIfBuiltInTheNewBrightness)
{
    LiveThemeGuard guard;
    const QList<GalleryPage> pages = galleryPages();
    ASSERT_GT(pages.size(), 20);
    struct Switch {
        bool from;
        bool to;
        const char *name;
    };
    for (const Switch &s : {Switch{false, true, "light-to-dark"}, Switch{true, false, "dark-to-light"}}) {
        for (const GalleryPage &page : pages) {
            SCOPED_TRACE(page.name.toStdString() + " " + s.name);
            publish(s.from);
            const QImage switched = shot(page, [&] { publish(s.to); });
            const QImage built = shot(page);
            const Difference d = differenceOf(switched, built);
            EXPECT_EQ(d.pixels, 0) << "differs in " << d.box.x() << "," << d.box.y() << " " << d.box.width() << "x"
                                   << d.box.height() << " over "
                                   << widgetsAt(page, d.box.center()).toStdString();
            // The switched page for a person to look at; the one built anew beside it when they differ.
            test::keepScreenshot(switched, QStringLiteral("live-%1-%2.png").arg(page.name, QLatin1String(s.name)));
            if (d.pixels != 0)
                test::keepScreenshot(built,
                                     QStringLiteral("live-%1-%2-built.png").arg(page.name, QLatin1String(s.name)));
        }
    }
}
