#include "widgets/status_views.h"

#include "widgets/host_child.h"
#include "widgets/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QFile>
#include <QGraphicsEffect>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace marigold {

namespace {

constexpr int kLoadingSide = 200;
constexpr int kErrorIconSize = 24;
constexpr int kStatusLabelGap = 16;

// Gives six lower case digits without alpha, padded with zeros: red 0, green 10, blue 255 becomes
// "#000aff". themedSvgText depends on the lower case.
QString hex6(const QColor &color)
{
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The assets are read once per run.
std::optional<QString> assetText(const QString &path)
{
    // Keyed by the path as passed in. Failures are stored too, as an empty optional, so a missing
    // asset is not tried again.
    static QHash<QString, std::optional<QString>> cache;
    if (auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    // A plain path is taken as a resource: "assets/images/empty/data.svg" opens
    // ":/assets/images/empty/data.svg". One that already starts with a colon is used unchanged.
    QFile file(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    cache.insert(path, text);
    return text;
}

class GreyMaskEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // Device coordinates give the pixels as they will appear on the target, with the offset in
        // the same system.
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        // Format_ARGB32 holds colours not multiplied by alpha, which disabledMaskPixel needs: its
        // added 30 would otherwise be too strong on translucent pixels. It also gives the 32 bits
        // per pixel that the cast to QRgb assumes.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = disabledMaskPixel(line[x]);
        }
        const QTransform world = painter->worldTransform();
        // The offset is already in device coordinates, so the painter's transform must not be
        // applied a second time. It is put back afterwards for whoever paints next.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, image);
        painter->setWorldTransform(world);
    }
};

} // namespace

QString themedSvgText(QString svg, const SchemeColors &colors)
{
    const std::pair<const char *, QColor> replacements[] = {
        {"#E8DEF8", colors.secondaryContainer},
        {"#6750A4", colors.primary},
        {"#FDF7FF", colors.surface},
        {"#C4C7C5", colors.outlineVariant},
    };
    for (const auto &[from, to] : replacements)
        svg.replace(QLatin1String(from), hex6(to), Qt::CaseSensitive);
    return svg;
}

ThemeAwareSvg::ThemeAwareSvg(QString assetPath, QWidget *parent) : QWidget(parent), _path(std::move(assetPath))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _load();
    // Passing this as the context ends the connection when the widget is destroyed.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        _load();
        update();
    });
}

void ThemeAwareSvg::_load()
{
    const std::optional<QString> text = assetText(_path);
    _failed = !text;
    _loaded = bool(text);
    if (!text)
        return;
    _themed = themedSvgText(*text, tokens().colors).toUtf8();
    const QSvgRenderer renderer(_themed);
    // Text that was read but is not valid SVG sets both _loaded and _failed, so sizeHint() and
    // paintEvent() must test _failed first.
    _failed = !renderer.isValid();
    _size = renderer.isValid() ? renderer.defaultSize() : QSize();
    // The size hint may have changed, so the surrounding layout has to ask for it again.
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
    QSvgRenderer renderer(_themed);
    renderer.render(&painter, rect());
}

EmptyIllustration::EmptyIllustration(QString assetPath, StarShape background, QWidget *parent)
    : QWidget(parent)
    , _background(background)
    , _picture(new ThemeAwareSvg(std::move(assetPath)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The picture was created without a parent; adding it to the layout makes this widget its
    // owner. As a child it is painted after, and so above, the star.
    layout->addWidget(_picture, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followThemeChanges(this);
}

QSize EmptyIllustration::sizeHint() const
{
    return _picture->sizeHint().expandedTo(QSize(kErrorIconSize, kErrorIconSize));
}

void EmptyIllustration::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(starPath(_background, rect()), tokens().colors.secondaryContainer);
}

// With an inner ratio of 1 the valleys lie as far out as the points, so 3 points give a
// six-cornered shape whose corners alternate between two roundings.
DataEmptyIllustration::DataEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/data.svg"),
                        {.points = 3, .innerRadiusRatio = 1.0, .pointRounding = 0.3, .valleyRounding = 0.5,
                         .rotation = 0, .squash = 0.2},
                        parent)
{}

ScriptEmptyIllustration::ScriptEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/script.svg"),
                        {.points = 3, .innerRadiusRatio = 0.6, .pointRounding = 0.6, .valleyRounding = 0.2,
                         .rotation = 0, .squash = 0.1},
                        parent)
{}

// Seven points and seven valleys make 14 corners. A rounding of 0.9 starts a point's curve 45 % of
// the way along each adjoining edge, and a squash of 0 keeps the star's proportions whatever the
// box.
RuleEmptyIllustration::RuleEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/rule.svg"),
                        {.points = 7, .innerRadiusRatio = 0.3, .pointRounding = 0.9, .valleyRounding = 0.1,
                         .rotation = 0, .squash = 0.0},
                        parent)
{}

// A free height of 400 gives 150. A negative one, when the group is taller than the view, gives 0,
// so the top stays visible and the overflow is at the bottom.
double nullStatusTop(double freeHeight)
{
    // Alignment -0.25 on a scale from -1 (top) to 1 (bottom).
    return std::max(0.0, freeHeight) * (1 - 0.25) / 2;
}

NullStatus::NullStatus(const QString &label, QWidget *illustration, QWidget *parent)
    : QWidget(parent)
    , _illustration(illustration)
{
    // Takes over the illustration, which must not be null. There is no layout object; _layout()
    // sets both geometries.
    _illustration->setParent(this);
    auto *text = new QLabel(label, this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    _label = text;
    auto style = [text] {
        TextStyle s = tokens().text.titleMedium;
        QFont font = s.font;
        font.setWeight(QFont::Bold);
        text->setFont(font);
        QPalette palette = text->palette();
        QColor color = s.color.isValid() ? s.color : tokens().colors.onSurface;
        // 204 of 255 is 80 % opacity.
        color.setAlpha(204);
        palette.setColor(QPalette::WindowText, color);
        text->setPalette(palette);
    };
    style();
    // The font is set before the layout runs because a new font can change the label's height and
    // with it the position of the group.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this, style] {
        style();
        _layout();
    });
}

QSize NullStatus::_groupSize() const
{
    const QSize art = _illustration->sizeHint();
    // The label gets the width it asks for, up to the wider of the view and the picture, and wraps
    // beyond that. In a view 300 wide with a picture of 200, a label asking for 360 gets 300. The
    // size hint therefore depends on the current width.
    const int labelWidth = std::min(_label->sizeHint().width(), std::max(width(), art.width()));
    // heightForWidth returns a negative value when height does not depend on width; the plain size
    // hint then serves.
    const int labelHeight = _label->heightForWidth(labelWidth) > 0 ? _label->heightForWidth(labelWidth)
                                                                    : _label->sizeHint().height();
    return {std::max(art.width(), labelWidth), art.height() + kStatusLabelGap + labelHeight};
}

QRect NullStatus::groupRect() const
{
    const QSize group = _groupSize();
    // Negative when the group is wider than the view, which then cuts it off on both sides.
    const int left = (width() - group.width()) / 2;
    const int top = int(std::lround(nullStatusTop(height() - group.height())));
    return {QPoint(left, top), group};
}

QSize NullStatus::sizeHint() const
{
    return _groupSize();
}

void NullStatus::resizeEvent(QResizeEvent *)
{
    _layout();
}

void NullStatus::_layout()
{
    const QRect group = groupRect();
    const QSize art = _illustration->sizeHint();
    _illustration->setGeometry(group.left() + (group.width() - art.width()) / 2, group.top(), art.width(),
                               art.height());
    // The label takes the group's full width, so its centred text lines up with the picture; the
    // remaining height is what _groupSize() reserved for it.
    _label->setGeometry(group.left(), group.top() + art.height() + kStatusLabelGap, group.width(),
                        group.height() - art.height() - kStatusLabelGap);
}

QRgb disabledMaskPixel(QRgb pixel)
{
    // The weights add up to 1, so black becomes 30 and pure red 54.2 + 30, rounded to 84. From a
    // luminance of 225 upwards the clamp gives white.
    const double luminance = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel) + 30;
    const int grey = std::clamp(int(std::lround(luminance)), 0, 255);
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

DisabledMask::DisabledMask(QWidget *child, bool disabled, QWidget *parent) : QWidget(parent), _child(child)
{
    // The effect goes on a layer of its own: wrappers above may put theirs
    // on this widget.
    auto *layer = new QWidget;
    // The child must stay directly inside the layer, because setMasked() finds the effect through
    // the child's parent. A widget holds a single graphics effect, and setting another deletes the
    // first.
    hostChild(layer, child);
    hostChild(this, layer);
    layer->setGraphicsEffect(new GreyMaskEffect(layer));
    layer->graphicsEffect()->setEnabled(false);
    setMasked(disabled);
}

void DisabledMask::setMasked(bool disabled)
{
    _disabled = disabled;
    // Only the effect is switched, so the child keeps its parent and state; with the effect off it
    // is drawn directly.
    _child->parentWidget()->graphicsEffect()->setEnabled(disabled);
}

} // namespace marigold
