// MARIGOLD-gallery: every widget of the UI kit, light and dark, narrow and wide.
//   MARIGOLD-gallery                   a window to browse the pages
//   MARIGOLD-gallery --screenshot DIR  one PNG per page (its variants), then exit
//   MARIGOLD-gallery --list            the page names
//   MARIGOLD-gallery --check-accessibility
//                                      the controls without a role, a name or
//                                      a Tab stop, page by page; exit 1 if any
// --page, --theme, --width, --locale and --scale narrow down what is shown;
// --help needs no display.

#include "gallery.h"

#include "l10n/app_localizations.h"
#include "l10n/locale.h"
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
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>

using namespace marigold;
using namespace marigold::gallery;

namespace {

constexpr quint32 kSeed = 0xFF03A9F4u;
// Besides being a default width, this is the upper limit of the mobile view mode and the threshold
// of the window's width button.
constexpr int kNarrow = 600;
constexpr int kWide = 1000;
constexpr int kHeight = 720;
constexpr int kGap = 24;

// What to show, from the command line.
struct GalleryOptions {
    QStringList pages;  // empty: every page
    QList<bool> themes; // false light, true dark
    // parseOptions leaves neither themes nor widths empty; checkAccessibility and GalleryWindow
    // rely on that when they call first().
    QList<int> widths;
    Locale locale;
    // Kept as text because it goes into an environment variable; when unset, that variable is left
    // as it was.
    std::optional<QString> scale;
    std::optional<QString> screenshotDir;
    bool list = false;
    bool checkAccessibility = false;
};

constexpr int kMinWidth = 200;
constexpr int kMaxWidth = 4000;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4;

// One bad part refuses the whole list: "600, 1000" gives both widths, while "600,100" fails
// because 100 is below the minimum. An empty text still splits into one empty part, which is no
// number, so a returned list has at least one width. Repeated widths are kept.
std::optional<QList<int>> widthsFrom(const QString &text)
{
    QList<int> widths;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int width = part.trimmed().toInt(&ok);
        if (!ok || width < kMinWidth || width > kMaxWidth)
            return std::nullopt;
        widths.append(width);
    }
    return widths;
}

std::optional<Locale> supportedLocaleFor(const QString &text)
{
    const std::optional<Locale> locale = localeForString(text);
    for (const Locale &supported : supportedLocales()) {
        // Matching goes by locale name, and the supported entry is returned rather than the parsed
        // one. A text that cannot be parsed matches nothing and ends in nullopt.
        if (locale && localeNameFor(supported) == localeNameFor(*locale))
            return supported;
    }
    return std::nullopt;
}

QString supportedLocaleNames()
{
    QStringList names;
    for (const Locale &locale : supportedLocales())
        names.append(localeNameFor(locale));
    return names.join(QStringLiteral(", "));
}

// Reads the command line before any display is touched: --help and mistakes
// end here, and the scale is known before the application starts. Either the
// options or the exit code.
std::variant<GalleryOptions, int> parseOptions(int argc, char *argv[])
{
    // This application object lives only for the duration of the call. Qt allows one at a time, so
    // it has to be gone before main creates the QApplication.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MARIGOLD-gallery"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every widget of the UI kit on show."));
    parser.addHelpOption();
    const QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("Write one PNG per page to DIR, then exit."), QStringLiteral("DIR"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Print the page names."));
    const QCommandLineOption checkOption(
        QStringLiteral("check-accessibility"),
        QStringLiteral("List the controls that have no role, no name or no Tab stop; exit 1 if any."));
    const QCommandLineOption pageOption(QStringLiteral("page"),
                                        QStringLiteral("Show only this page (may be given more than once)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light, dark or both (default both)."),
                                         QStringLiteral("THEME"), QStringLiteral("both"));
    const QCommandLineOption widthOption(
        QStringLiteral("width"),
        QStringLiteral("Page widths in pixels, comma-separated, %1 to %2 (default %3,%4).")
            .arg(kMinWidth).arg(kMaxWidth).arg(kNarrow).arg(kWide),
        QStringLiteral("WIDTHS"), QStringLiteral("%1,%2").arg(kNarrow).arg(kWide));
    const QCommandLineOption localeOption(QStringLiteral("locale"),
                                          QStringLiteral("Language of the texts: %1 (default en).").arg(supportedLocaleNames()),
                                          QStringLiteral("LOCALE"), QStringLiteral("en"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Device pixel ratio, %1 to %2; QT_SCALE_FACTOR when not given.").arg(kMinScale).arg(kMaxScale),
        QStringLiteral("FACTOR"));
    for (const QCommandLineOption *option :
         {&shotOption, &listOption, &checkOption, &pageOption, &themeOption, &widthOption, &localeOption, &scaleOption})
        parser.addOption(*option);
    // process() leaves the program by itself in those cases, so nothing after it runs.
    parser.process(app); // --help and unknown options end here

    // Returns an int, which becomes the exit-code alternative of the variant. Code 2 keeps a wrong
    // option value apart from the 1 that a failed run returns.
    auto fail = [](const QString &message) {
        std::fprintf(stderr, "MARIGOLD-gallery: %s\n", qPrintable(message));
        return 2;
    };
    GalleryOptions options;
    options.list = parser.isSet(listOption);
    options.checkAccessibility = parser.isSet(checkOption);
    if (parser.isSet(shotOption))
        options.screenshotDir = parser.value(shotOption);
    // The pages are already registered here, because their static entries are constructed before
    // main runs.
    const QStringList known = [] {
        QStringList names;
        for (const GalleryPage &page : galleryPages())
            names.append(page.name);
        return names;
    }();
    for (const QString &name : parser.values(pageOption)) {
        if (!known.contains(name))
            return fail(QStringLiteral("no page \"%1\" (--list names them)").arg(name));
        options.pages.append(name);
    }
    const QString theme = parser.value(themeOption);
    if (theme == QLatin1String("light"))
        options.themes = {false};
    else if (theme == QLatin1String("dark"))
        options.themes = {true};
    else if (theme == QLatin1String("both"))
        options.themes = {false, true};
    else
        return fail(QStringLiteral("--theme is light, dark or both, not \"%1\"").arg(theme));
    const std::optional<QList<int>> widths = widthsFrom(parser.value(widthOption));
    if (!widths)
        return fail(QStringLiteral("--width takes widths from %1 to %2, comma-separated, not \"%3\"")
                        .arg(kMinWidth).arg(kMaxWidth).arg(parser.value(widthOption)));
    options.widths = *widths;
    const std::optional<Locale> locale = supportedLocaleFor(parser.value(localeOption));
    if (!locale)
        return fail(QStringLiteral("--locale is one of %1, not \"%2\"").arg(supportedLocaleNames(), parser.value(localeOption)));
    options.locale = *locale;
    if (parser.isSet(scaleOption)) {
        bool ok = false;
        // Read as a number and checked against the limits first, then written back with a decimal
        // point whatever the locale: "2.50" is stored as "2.5".
        const double scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || scale < kMinScale || scale > kMaxScale)
            return fail(QStringLiteral("--scale is a number from %1 to %2, not \"%3\"")
                            .arg(kMinScale).arg(kMaxScale).arg(parser.value(scaleOption)));
        options.scale = QString::number(scale);
    }
    return options;
}

// Filters the sorted list instead of following the command line, so pages keep the gallery's order
// and a name given twice still shows once.
QList<GalleryPage> chosenPages(const GalleryOptions &options)
{
    QList<GalleryPage> pages = galleryPages();
    if (!options.pages.isEmpty())
        pages.removeIf([&](const GalleryPage &page) { return !options.pages.contains(page.name); });
    return pages;
}

// The scope is shared by the whole process, so this has to run before a page is built or painted
// in the wanted theme.
void publishTheme(bool dark)
{
    ThemeScope::instance().publish(generateColorScheme(kSeed, DynamicSchemeVariant::content, dark), 1.0);
}

ViewMode viewModeFor(int width)
{
    // 600 is still mobile, 601 to 840 is laptop, and 841 upwards is desktop. The default widths
    // 600 and 1000 therefore show the mobile and the desktop form.
    return width <= kNarrow ? ViewMode::mobile : width <= 840 ? ViewMode::laptop : ViewMode::desktop;
}

// Draws one sheet per page, with a row for each theme and a column for each width. Each variant is
// built, shown, grabbed and deleted before the next begins, so only one page is alive at a time.
int screenshots(const QString &dir, const GalleryOptions &options)
{
    // The picture is taken as soon as showPage returns, with no wait for a running animation to
    // finish.
    setAnimationFactor(0);
    QCursor::setPos(-10000, -10000); // nothing on show is hovered
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
        return 1;
    }
    // Drawn at the screen's pixel ratio, so a scaled run gives sharp pictures.
    const qreal ratio = qApp->devicePixelRatio();
    // Each column brings its own gap on the right, and this first one is the left edge. The
    // defaults give 24 + 624 + 1024 = 1672.
    int sheetWidth = kGap;
    for (const int width : options.widths)
        sheetWidth += width + kGap;
    const auto rows = int(options.themes.size());
    // Heights add up the same way: two themes give 2 * 744 + 24 = 1512.
    const QSize sheetSize(sheetWidth, rows * (kHeight + kGap) + kGap);
    int written = 0;
    for (const GalleryPage &page : chosenPages(options)) {
        // The image is allocated in device pixels, and the ratio set on it lets the painter work
        // in logical ones. At ratio 2 the default sheet has 3344 by 3024 pixels, yet is still
        // addressed as 1672 by 1512. The ratio must be set before the painter opens.
        QImage sheet(sheetSize * ratio, QImage::Format_ARGB32);
        sheet.setDevicePixelRatio(ratio);
        // The previous page may have left the dark theme published. Going back to light gives the
        // gaps the same colour on every sheet.
        publishTheme(false);
        sheet.fill(tokens().colors.outlineVariant);
        QPainter painter(&sheet);
        for (int row = 0; row < rows; ++row) {
            const bool dark = options.themes[row];
            publishTheme(dark);
            int x = kGap;
            for (const int width : options.widths) {
                const GalleryContext context{viewModeFor(width), QSize(width, kHeight), dark};
                QWidget *root = showPage(page, context);
                // The second row starts at 24 + 744 = 768.
                painter.drawPixmap(x, kGap + row * (kHeight + kGap), root->grab());
                delete root;
                x += width + kGap;
            }
        }
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString path = QDir(dir).filePath(page.name + QStringLiteral(".png"));
        // The first failed write ends the run; sheets already written stay in the folder.
        if (!sheet.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    std::printf("%d pages written to %s\n", written, qPrintable(dir));
    return written > 0 ? 0 : 1;
}

int checkAccessibility(const GalleryOptions &options)
{
    setAnimationFactor(0);
    int found = 0;
    for (const GalleryPage &page : chosenPages(options)) {
        for (const int width : options.widths) {
            // The first chosen theme stands for all of them, since a role, a name and a Tab stop
            // are not matters of colour. The widths are all tried, because the view mode follows
            // from them and a page may build other controls for it.
            const GalleryContext context{viewModeFor(width), QSize(width, kHeight), options.themes.first()};
            QWidget *root = showPage(page, context);
            for (const QString &gap : accessibilityGaps(root)) {
                std::printf("%s at %d: %s\n", qPrintable(page.name), width, qPrintable(gap));
                // Counted per width: a control with a gap at both 600 and 1000 is printed twice
                // and adds 2.
                ++found;
            }
            delete root;
        }
    }
    std::printf("%d controls without a role, a name or a Tab stop\n", found);
    // The exit code lets a script fail on any gap.
    return found == 0 ? 0 : 1;
}

// The browsing window: pages on the left, the chosen one at the chosen width.
class GalleryWindow : public QWidget {
public:
    // The window starts with the first width and the first theme given; further ones are not used
    // here, as the two buttons switch between fixed choices.
    explicit GalleryWindow(const GalleryOptions &options)
        : _pages(chosenPages(options)), _width(options.widths.first()), _dark(options.themes.first())
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        auto *side = new QWidget;
        auto *column = new QVBoxLayout(side);
        _list = new QListWidget;
        for (const GalleryPage &page : _pages)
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
            // Any width up to 600 goes to 1000 and any wider one to 600. A start at 800 thus turns
            // to 600, then 1000, and does not come back to 800.
            _width = _width <= kNarrow ? kWide : kNarrow;
            _show();
        });
        connect(dark, &QAbstractButton::clicked, this, [this] {
            _dark = !_dark;
            // Published before _show, so that the page is rebuilt with the new colours in place.
            publishTheme(_dark);
            _show();
        });
        // 240 is the 200-pixel side column plus the 20 pixels on either side of the page that
        // _show leaves by moving it; 40 is the same margin above and below.
        resize(std::max(_width, kWide) + 240, kHeight + 40);
        publishTheme(_dark);
        // Selecting the row emits currentRowChanged, which builds the first page. It therefore
        // comes after the connections and after the theme is published.
        _list->setCurrentRow(0);
    }

private:
    void _show()
    {
        // A page receives its width, view mode and theme only when it is built, so each change
        // replaces it. Deleting a null pointer on the first call does nothing.
        delete _page;
        const int index = _list->currentRow();
        // With no row selected the stage stays empty; currentRow is -1 then.
        if (index < 0 || index >= _pages.size())
            return;
        _page = showPage(_pages[index], {viewModeFor(_width), QSize(_width, kHeight), _dark}, _stage);
        _page->move(20, 20);
    }

    QList<GalleryPage> _pages;
    QListWidget *_list;
    QWidget *_stage;
    // Becomes null by itself when the page is deleted, so the early return in _show leaves no
    // dangling pointer for the next delete.
    QPointer<QWidget> _page;
    int _width;
    bool _dark;
};

} // namespace

int main(int argc, char *argv[])
{
    const std::variant<GalleryOptions, int> parsed = parseOptions(argc, argv);
    if (const int *exitCode = std::get_if<int>(&parsed))
        return *exitCode;
    const auto &options = std::get<GalleryOptions>(parsed);
    // The modes that need no window run without a display, unless the environment already names a
    // platform. Qt picks its platform while QApplication is constructed, so this must be set
    // before that.
    if ((options.screenshotDir || options.list || options.checkAccessibility) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Replaces an inherited factor, and for the same reason has to precede QApplication.
    if (options.scale)
        qputenv("QT_SCALE_FACTOR", options.scale->toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MARIGOLD-gallery"));

    // Texts and the default locale are in place before any page is built, so a page can read them
    // while it makes its widgets.
    AppLocalizations::load(options.locale);
    QLocale::setDefault(QLocale(localeNameFor(options.locale)));
    // Gives every mode a theme to start from. The screenshots and the window publish their own
    // later, while checkAccessibility relies on this one.
    publishTheme(false);
    // When several modes are given, the list wins over the screenshots, and those over the
    // accessibility check.
    if (options.list) {
        QTextStream out(stdout);
        for (const GalleryPage &page : chosenPages(options))
            out << page.name << '\n';
        return 0;
    }
    if (options.screenshotDir)
        return screenshots(*options.screenshotDir, options);
    if (options.checkAccessibility)
        return checkAccessibility(options);
    GalleryWindow window(options);
    window.setWindowTitle(QStringLiteral("MARIGOLD gallery"));
    window.show();
    return QApplication::exec();
}
