// MARIGOLD-gallery: every widget of the UI kit, light and dark, narrow and wide.
//   MARIGOLD-gallery                   a window to browse the pages
//   MARIGOLD-gallery --screenshot DIR  one PNG per page (its four variants), then exit
//   MARIGOLD-gallery --list            the page names

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "models/color_scheme.h"
#include "models/settings_props.h"
#include "widgets/controls/common_button.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QTextStream>

#include <cstdio>

using namespace marigold;
using namespace marigold::gallery;

namespace {

constexpr quint32 kSeed = 0xFF03A9F4u;
constexpr int kNarrow = 600;
constexpr int kWide = 1000;
constexpr int kHeight = 720;
constexpr int kGap = 24;

void publishTheme(bool dark)
{
    ThemeScope::instance().publish(generateColorScheme(kSeed, DynamicSchemeVariant::content, dark), 1.0);
}

ViewMode viewModeFor(int width)
{
    return width <= kNarrow ? ViewMode::mobile : width <= 840 ? ViewMode::laptop : ViewMode::desktop;
}

int screenshots(const QString &dir)
{
    setAnimationFactor(0);
    QCursor::setPos(-10000, -10000); // nothing on show is hovered
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    int written = 0;
    for (const GalleryPage &page : galleryPages()) {
        QImage sheet(kNarrow + kWide + 3 * kGap, 2 * kHeight + 3 * kGap, QImage::Format_ARGB32);
        publishTheme(false);
        sheet.fill(tokens().colors.outlineVariant);
        QPainter painter(&sheet);
        for (const bool dark : {false, true}) {
            publishTheme(dark);
            int x = kGap;
            for (const int width : {kNarrow, kWide}) {
                const GalleryContext context{viewModeFor(width), QSize(width, kHeight), dark};
                QWidget *root = showPage(page, context);
                painter.drawPixmap(x, kGap + (dark ? kHeight + kGap : 0), root->grab());
                delete root;
                x += width + kGap;
            }
        }
        painter.end();
        const QString path = QDir(dir).filePath(page.name + QStringLiteral(".png"));
        if (!sheet.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    std::printf("%d pages written to %s\n", written, qPrintable(dir));
    return written > 0 ? 0 : 1;
}

// The browsing window: pages on the left, the chosen one at the chosen width.
class GalleryWindow : public QWidget {
public:
    GalleryWindow()
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto *side = new QWidget;
        auto *column = new QVBoxLayout(side);
        _list = new QListWidget;
        for (const GalleryPage &page : galleryPages())
            _list->addItem(page.name);
        column->addWidget(_list, 1);
        auto *width = new CommonButton(QStringLiteral("Narrow / wide"), ButtonStyle::tonal);
        auto *dark = new CommonButton(QStringLiteral("Light / dark"), ButtonStyle::tonal);
        column->addWidget(width);
        column->addWidget(dark);
        side->setFixedWidth(200);
        row->addWidget(side);
        _stage = new QWidget;
        row->addWidget(_stage, 1);
        connect(_list, &QListWidget::currentRowChanged, this, [this] { _show(); });
        connect(width, &QAbstractButton::clicked, this, [this] {
            _width = _width == kNarrow ? kWide : kNarrow;
            _show();
        });
        connect(dark, &QAbstractButton::clicked, this, [this] {
            _dark = !_dark;
            publishTheme(_dark);
            _show();
        });
        resize(kWide + 240, kHeight + 40);
        _list->setCurrentRow(0);
    }

private:
    void _show()
    {
        delete _page;
        const QList<GalleryPage> pages = galleryPages();
        const int index = _list->currentRow();
        if (index < 0 || index >= pages.size())
            return;
        _page = showPage(pages[index], {viewModeFor(_width), QSize(_width, kHeight), _dark}, _stage);
        _page->move(20, 20);
    }

    QListWidget *_list;
    QWidget *_stage;
    QPointer<QWidget> _page;
    int _width = kWide;
    bool _dark = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool headless = [&] {
        for (int i = 1; i < argc; ++i) {
            const QByteArray arg(argv[i]);
            if (arg == "--screenshot" || arg == "--list")
                return true;
        }
        return false;
    }();
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MARIGOLD-gallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Write one PNG per page to DIR."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Print the page names."));
    parser.addOption(shotOption);
    parser.addOption(listOption);
    parser.process(app);

    AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
    publishTheme(false);
    if (parser.isSet(listOption)) {
        QTextStream out(stdout);
        for (const GalleryPage &page : galleryPages())
            out << page.name << '\n';
        return 0;
    }
    if (parser.isSet(shotOption))
        return screenshots(parser.value(shotOption));
    GalleryWindow window;
    window.setWindowTitle(QStringLiteral("MARIGOLD gallery"));
    window.show();
    return QApplication::exec();
}
