/*
 * Paints small themed controls by hand and wraps other widgets to change how a list or the pointer
 * treats them. The painted ones read colours and fonts from tokens() at paint time, so a repaint
 * is enough to pick up a new theme, except that the select icon's fill comes from an animation.
 * The chip splits its width between label and delete button with shared constants, which its size
 * hint, resize and paint code must use alike. The wrappers paint nothing: they host a child and
 * hold one flag, which a list can query or which switches the child's mouse input.
 */
#include "widgets/small_controls.h"

#include "common/extensions.h"
#include "widgets/buttons.h"
#include "widgets/host_child.h"
#include "widgets/icons.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace marigold {

namespace {

QColor selectFill()
{
    return tokens().colors.inversePrimary;
}

constexpr double kChipHeight = 32;
constexpr double kChipRadius = 8;
constexpr double kChipPadding = 8;      // the chip's own, before the label's
constexpr double kChipLabelPadding = 4; // either side of the label
constexpr double kDeleteSide = 24;
constexpr double kDeleteIcon = 18;
constexpr double kCheckBoxTarget = 48;
constexpr double kCheckBoxLayer = 40;
constexpr double kCheckBoxSide = 18;

// The chip's delete control: a close icon in a round tap target.
class ChipDeleteButton : public QAbstractButton {
public:
    explicit ChipDeleteButton(QWidget *parent) : QAbstractButton(parent), _layer(new StateLayer(this))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Reachable with Tab, but a click does not move the keyboard focus here.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(int(kDeleteSide), int(kDeleteSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = tokens().colors.onSurfaceVariant;
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        _layer->paint(painter, circle, color);
        // Centres the icon: (24 - 18) / 2 leaves 3 pixels on each side.
        const QRectF icon((width() - kDeleteIcon) / 2, (height() - kDeleteIcon) / 2, kDeleteIcon, kDeleteIcon);
        paintIcon(painter, icon, CommonIcon::close, color);
    }

private:
    StateLayer *_layer;
};

} // namespace

CommonChip::CommonChip(QString label, ChipType type, QWidget *parent)
    : QWidget(parent)
    , _label(std::move(label))
    , _type(type)
    , _delete(new ChipDeleteButton(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip only passes the request on; it neither hides nor deletes itself, so whoever listens
    // has to remove it.
    connect(_delete, &QAbstractButton::clicked, this, &CommonChip::deleteRequested);
    followThemeChanges(this);
}

QSize CommonChip::sizeHint() const
{
    // Measured with the same font paintEvent draws with; a different one would elide labels that
    // should fit.
    const QFontMetricsF metrics(tokens().text.labelLarge.font);
    // Adds 44 to the label's width: 8 + 2 * 4 before and around the label, 24 for the button and 4
    // after it. A label 60.3 wide gives 104.3, rounded up to 105 so that the fraction is not lost
    // and the text elided.
    const double width = kChipPadding + 2 * kChipLabelPadding + metrics.horizontalAdvance(_label) + kDeleteSide +
                         kChipPadding / 2;
    return {int(std::ceil(width)), int(kChipHeight)};
}

void CommonChip::resizeEvent(QResizeEvent *)
{
    // Keeps the button 4 pixels from the right edge. In a chip 105 wide it starts at 77, and
    // paintEvent takes the label's limit from that position.
    _delete->move(int(width() - kChipPadding / 2 - kDeleteSide), int((height() - kDeleteSide) / 2));
}

void CommonChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    // The half pixel inset keeps the 1 pixel outline, which is centred on its path, wholly inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kChipRadius, kChipRadius);
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    const TextStyle &style = tokens().text.labelLarge;
    painter.setFont(style.font);
    painter.setPen(c.onSurfaceVariant);
    // The text starts at 12 and is 16 narrower than the button's x. With the button at 77 it gets
    // 61 pixels, enough for a label of 60.3, and ends 4 before the button. A chip squeezed below
    // its size hint elides the label instead of running under the button.
    const QRectF text(kChipPadding + kChipLabelPadding, 0, _delete->x() - kChipPadding - 2 * kChipLabelPadding,
                      height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(style.font).elidedText(_label, Qt::ElideRight, text.width()));
}

CommonCheckBox::CommonCheckBox(bool value, QWidget *parent)
    : ValueToggle(value, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CommonCheckBox::sizeHint() const
{
    return {int(kCheckBoxTarget), int(kCheckBoxTarget)};
}

void CommonCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const QPointF centre = QRectF(rect()).center();
    QPainterPath layer;
    layer.addEllipse(centre, kCheckBoxLayer / 2, kCheckBoxLayer / 2);
    // Painted first so that the mark lies on top of the state layer.
    _stateLayer()->paint(painter, layer, value() ? c.primary : c.onSurface);
    const QRectF circle(centre.x() - kCheckBoxSide / 2, centre.y() - kCheckBoxSide / 2, kCheckBoxSide, kCheckBoxSide);
    const bool enabled = isEnabled();
    if (value()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabled ? c.primary : withAlpha(c.onSurface, 97));
        painter.drawEllipse(circle);
        paintIcon(painter, circle.adjusted(2, 2, -2, -2), CommonIcon::check, enabled ? c.onPrimary : c.surface);
        return;
    }
    // The ring's pen is 2 wide and centred on its path, so the inset of 1 below gives the empty
    // ring the same outer diameter of 18 as the filled circle. Without it the box would seem to
    // change size when toggled.
    painter.setPen(QPen(enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 97), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

SelectIcon::SelectIcon(QWidget *parent) : QWidget(parent), _fill(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks go through to whatever lies beneath, so the mark can sit on a selectable item without
    // taking its input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal start and end values give the animation a valid current colour before it has ever run,
    // which fillColor() relies on for the first paint.
    _fill->setStartValue(selectFill());
    _fill->setEndValue(selectFill());
    connect(_fill, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The target is read when the theme changes, not when the icon is built. Only the fill fades;
    // the check mark takes its new colour at the next repaint.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this,
            [this] { animateTo(*_fill, selectFill(), tokens().durations.toggle); });
}

QColor SelectIcon::fillColor() const
{
    return _fill->currentValue().value<QColor>();
}

QSize SelectIcon::sizeHint() const
{
    return {kIconSize + 2 * kPadding, kIconSize + 2 * kPadding};
}

void SelectIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // Uses the shorter side, so the shape stays a centred circle in a widget that is not square.
    // At the hinted 24 by 24 the padding leaves 16 for the check mark.
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(circle);
    paintIcon(painter, circle.adjusted(kPadding, kPadding, -kPadding, -kPadding), CommonIcon::check,
              tokens().colors.onSurface);
}

KeepScope::KeepScope(QWidget *child, bool keep, QWidget *parent) : QWidget(parent), _keep(keep)
{
    hostChild(this, child);
}

void KeepScope::setKeep(bool keep)
{
    // Setting the same value again emits nothing, so listeners hear only of real changes. The
    // constructor's initial value is not announced either.
    if (keep == _keep)
        return;
    _keep = keep;
    Q_EMIT keepChanged(keep);
}

bool KeepScope::keepsAlive(const QWidget *row)
{
    if (!row)
        return false;
    // findChildren looks at descendants only, so a row that is itself a KeepScope has to be tested
    // here.
    if (const auto *scope = qobject_cast<const KeepScope *>(row); scope && scope->keep())
        return true;
    // The search is recursive: one scope with its flag set, at whatever depth, keeps the whole
    // row.
    const QList<KeepScope *> scopes = row->findChildren<KeepScope *>();
    return std::any_of(scopes.begin(), scopes.end(), [](const KeepScope *s) { return s->keep(); });
}

ActivateBox::ActivateBox(QWidget *child, bool active, QWidget *parent) : QWidget(parent), _child(child)
{
    hostChild(this, child);
    // Goes through the setter so that the child's attribute matches the flag from the start. The
    // child must not be null, as the setter dereferences it.
    setActive(active);
}

void ActivateBox::setActive(bool active)
{
    // Only mouse events are affected; a child that has keyboard focus still receives keys.
    _active = active;
    // The whole subtree is skipped when the pointer looks for a target.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

} // namespace marigold
