/*
 * Paints a sliding switch from one animated number between 0 (off) and 1 (on). _onValueSet sends
 * that number toward the end that matches value(), each step repaints, and paintEvent derives the
 * track colours and the thumb's size, colour and place from it. The halo's tint follows value()
 * instead, so it switches at once.
 */
#include "widgets/controls/common_switch.h"

#include "common/extensions.h"
#include "widgets/controls/focus_ring.h"
#include "widgets/controls/state_layer.h"
#include "widgets/effects/motion.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace marigold {

namespace {

constexpr double kTrackWidth = 52;
constexpr double kTrackHeight = 32;
constexpr double kOutline = 2;
constexpr double kThumbOff = 16;
constexpr double kThumbOn = 24;
constexpr double kHalo = 40;

} // namespace

CommonSwitch::CommonSwitch(bool value, QWidget *parent)
    : ValueToggle(value, parent), _position(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // Start and end are equal, so the switch is first drawn at rest in its given state instead of
    // sliding there.
    _position->setStartValue(value ? 1.0 : 0.0);
    _position->setEndValue(value ? 1.0 : 0.0);
    connect(_position, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CommonSwitch::_onValueSet()
{
    animateTo(*_position, value() ? 1.0 : 0.0, tokens().durations.toggle);
}

// 52 + (40 - 32) = 60 wide: at either end the thumb's centre is 16 from the track's edge while the
// halo reaches 20, so each side needs 4 more.
QSize CommonSwitch::sizeHint() const
{
    // Room for the halo around the thumb at either end.
    return {int(kTrackWidth + (kHalo - kTrackHeight)), int(kHalo)};
}

void CommonSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const double t = _position->currentValue().toDouble();
    const QRectF track(QRectF(rect()).center() - QPointF(kTrackWidth / 2, kTrackHeight / 2),
                       QSizeF(kTrackWidth, kTrackHeight));

    const QColor trackColor = lerpColor(c.surfaceContainerHighest, c.primary, t);
    const QColor outline = lerpColor(c.outline, c.primary, t);
    painter.setPen(QPen(outline, kOutline));
    painter.setBrush(trackColor);
    // Half of the 2-wide pen falls outside its path, so the path moves in by 1 to keep the outline
    // within the track.
    const QRectF inner = track.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);

    const double thumb = lerp(kThumbOff, kThumbOn, t);
    const double reach = kTrackHeight / 2;
    // The centre stays 16 from either end of the track and so travels 52 - 32 = 20.
    const QPointF centre(lerp(track.left() + reach, track.right() - reach, t), track.center().y());
    QPainterPath halo;
    halo.addEllipse(centre, kHalo / 2, kHalo / 2);
    _stateLayer()->paintTint(painter, halo, value() ? c.primary : c.onSurface);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, track.height() / 2, track.height() / 2);
    _stateLayer()->focusRing().paint(painter, trackShape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lerpColor(c.outline, c.onPrimary, t));
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
}

} // namespace marigold
