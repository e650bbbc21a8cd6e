/*
 * Shows an SVG asset in the colours of the current theme. The constructor loads at once, and each
 * theme change loads again: the cached source text is recoloured, checked by a renderer and kept
 * as bytes for paintEvent. The size hint comes from the same load.
 */
#include "widgets/paint/theme_aware_svg.h"

#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <optional>

namespace marigold {

namespace {

constexpr int kLoadingSide = 200;

QString hex6(const QColor &color)
{
    // Masks off the alpha and pads to six digits, so pure blue becomes "#0000ff".
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The assets are read once per run.
std::optional<QString> assetText(const QString &path)
{
    // Keyed by the path as given. A failed read is cached as an empty optional too, so it is not
    // tried again.
    static QHash<QString, std::optional<QString>> cache;
    if (auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    QFile file(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    cache.insert(path, text);
    return text;
}

} // namespace

QString themedSvgText(QString svg, const SchemeColors &colors)
{
    const std::pair<const char *, QColor> replacements[] = {
        {"#E8DEF8", colors.secondaryContainer},
        {"#6750A4", colors.primary},
        {"#FDF7FF", colors.surface},
        {"#C4C7C5", colors.outlineVariant},
    };
    // The replacements run one after another, yet cannot chain: hex6 writes lower case, and each
    // searched colour contains an upper-case letter.
    for (const auto &[from, to] : replacements)
        svg.replace(QLatin1String(from), hex6(to), Qt::CaseSensitive);
    return svg;
}

ThemeAwareSvg::ThemeAwareSvg(QString assetPath, QWidget *parent) : QWidget(parent), _path(std::move(assetPath))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _load();
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        _load();
        update();
    });
}

void ThemeAwareSvg::_load()
{
    const std::optional<QString> text = assetText(_path);
    // Text that was read but does not parse leaves both flags true, so sizeHint and paintEvent
    // have to test _failed first.
    _failed = !text;
    _loaded = bool(text);
    if (!text)
        return;
    _themed = themedSvgText(*text, tokens().colors).toUtf8();
    const QSvgRenderer renderer(_themed);
    _failed = !renderer.isValid();
    _size = renderer.isValid() ? renderer.defaultSize() : QSize();
    // The new default size may differ from the last, so the parent layout has to ask for the hint
    // again.
    updateGeometry();
}

QSize ThemeAwareSvg::sizeHint() const
{
    if (_failed)
        return {kErrorIconSize, kErrorIconSize};
    return _loaded ? _size : QSize(kLoadingSide, kLoadingSide);
}

void ThemeAwareSvg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_failed) {
        const QRectF box((width() - kErrorIconSize) / 2.0, (height() - kErrorIconSize) / 2.0, kErrorIconSize,
                         kErrorIconSize);
        paintIcon(painter, box, CommonIcon::error, tokens().colors.error);
        return;
    }
    if (!_loaded)
        return;
    // The renderer is rebuilt from the themed bytes on each paint, and the picture is stretched to
    // the widget's full rectangle.
    QSvgRenderer renderer(_themed);
    renderer.render(&painter, rect());
}

} // namespace marigold
