/*
 * Paints a round check box out of small cached pictures instead of drawing its circles on each
 * repaint. paintEvent picks a look from the value, the enabled state and the theme, and
 * checkBoxPicture returns the picture for that look, side and pixel ratio, drawing it on first
 * use. The cache is shared by the check boxes, so a list of them in the same state needs one
 * picture. The state layer goes beneath the box and the focus ring on top.
 */
#include "widgets/controls/common_check_box.h"

#include "common/extensions.h"
#include "widgets/controls/focus_ring.h"
#include "widgets/controls/state_layer.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <vector>

namespace marigold {

namespace {

constexpr double kCheckBoxTarget = 48;
constexpr double kCheckBoxLayer = 40;
constexpr double kCheckBoxSide = 18;

// A filled disc (the state layer, or the checked box with its mark) or a ring.
struct CheckBoxLook {
    QColor fill;
    QColor line;
    bool mark = false;
    bool operator==(const CheckBoxLook &) const = default;
};

struct CheckBoxPicture {
    double side;
    CheckBoxLook look;
    double dpr;
    QPixmap picture;
};

// Each look is drawn once into a picture: drawing these small antialiased
// rounds anew on every repaint cost more than the rest of a tap, since Qt
// hands fills with that many spans to its worker threads.
const QPixmap &checkBoxPicture(double side, const CheckBoxLook &look, double dpr)
{
    // A handful of looks per theme.
    static std::vector<CheckBoxPicture> pictures;
    for (const CheckBoxPicture &p : pictures)
        if (p.side == side && p.dpr == dpr && p.look == look)
            return p.picture;
    // Emptying the cache bounds its size. A returned reference holds only until a later call adds
    // or clears pictures, so it must be used at once.
    if (pictures.size() >= 32) // theme after theme
        pictures.clear();
    // Side 18 at a ratio of 1.25 needs 22.5, so the picture gets 23 device pixels a side. With the
    // ratio set on it, the drawing below still works in units of 18.
    QPixmap picture(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    // An invalid fill colour is what marks a ring.
    if (look.fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill);
        painter.drawEllipse(box);
        if (look.mark)
            paintIcon(painter, box.adjusted(2, 2, -2, -2), CommonIcon::check, look.line);
    } else {
        // The line is 2 wide and its middle runs 1 in from the edge, so its outer side just
        // touches the box.
        painter.setPen(QPen(look.line, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    // Painting must end before the pixmap is copied into the cache.
    painter.end();
    pictures.push_back({side, look, dpr, picture});
    return pictures.back().picture;
}

} // namespace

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
    const SchemeColors &c = tokens().colors;
    // In a square of 48 the centre is 24, which puts the layer at 4 to 44 and the box at 15 to 33.
    const QPointF centre = QRectF(rect()).center();
    const double dpr = devicePixelRatioF();
    const double o = _stateLayer()->opacity();
    if (o > 0) {
        // The opacity goes on the painter and not into the look, so a fade reuses one cached
        // picture instead of adding one per step.
        painter.setOpacity(o);
        painter.drawPixmap(centre - QPointF(kCheckBoxLayer / 2, kCheckBoxLayer / 2),
                           checkBoxPicture(kCheckBoxLayer, {value() ? c.primary : c.onSurface, QColor(), false}, dpr));
        painter.setOpacity(1);
    }
    const bool enabled = isEnabled();
    const CheckBoxLook look = value() ? CheckBoxLook{enabled ? c.primary : withAlpha(c.onSurface, 97),
                                                     enabled ? c.onPrimary : c.surface, true}
                                      : CheckBoxLook{QColor(), enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 97), false};
    painter.drawPixmap(centre - QPointF(kCheckBoxSide / 2, kCheckBoxSide / 2), checkBoxPicture(kCheckBoxSide, look, dpr));
    if (_stateLayer()->focusRing().isShown()) {
        // Needed for the ring alone; the pictures were antialiased when drawn.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath layer;
        layer.addEllipse(centre, kCheckBoxLayer / 2, kCheckBoxLayer / 2);
        _stateLayer()->focusRing().paint(painter, layer);
    }
}

} // namespace marigold
