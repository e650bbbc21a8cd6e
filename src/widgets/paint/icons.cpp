#include "widgets/paint/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace marigold {

namespace {

QPainterPath pathOf(CommonIcon icon)
{
    QPainterPath p;
    switch (icon) {
    case CommonIcon::back:
        p.moveTo(19.5, 12);
        p.lineTo(5, 12);
        p.moveTo(11.5, 5.5);
        p.lineTo(5, 12);
        p.lineTo(11.5, 18.5);
        break;
    case CommonIcon::close:
        p.moveTo(6.5, 6.5);
        p.lineTo(17.5, 17.5);
        p.moveTo(17.5, 6.5);
        p.lineTo(6.5, 17.5);
        break;
    case CommonIcon::add:
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
        break;
    case CommonIcon::check:
        p.moveTo(5, 12.5);
        p.lineTo(9.5, 17);
        p.lineTo(19, 7.5);
        break;
    case CommonIcon::edit:
        p.moveTo(4.5, 19.5);
        p.lineTo(4.5, 16);
        p.lineTo(15.5, 5);
        p.lineTo(19, 8.5);
        p.lineTo(8, 19.5);
        p.closeSubpath();
        p.moveTo(13, 7.5);
        p.lineTo(16.5, 11);
        break;
    case CommonIcon::more:
        for (double y : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(12, y), 2, 2);
        break;
    case CommonIcon::refresh: {
        const QRectF ring(5, 5, 14, 14);
        p.arcMoveTo(ring, 60);
        p.arcTo(ring, 60, 300);
        p.moveTo(19, 4.5);
        p.lineTo(19, 9.5);
        p.lineTo(14, 9.5);
        break;
    }
    case CommonIcon::settings: {
        const QRectF hub(9, 9, 6, 6);
        p.addEllipse(hub);
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 4;
            p.moveTo(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
            p.lineTo(12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a));
        }
        p.addEllipse(QRectF(6, 6, 12, 12));
        break;
    }
    case CommonIcon::expandMore:
        p.moveTo(6.5, 9.5);
        p.lineTo(12, 15);
        p.lineTo(17.5, 9.5);
        break;
    case CommonIcon::remove:
        // A bin: lid, handle and body with two slats.
        p.moveTo(4.5, 6.5);
        p.lineTo(19.5, 6.5);
        p.moveTo(9.5, 6.5);
        p.lineTo(9.5, 4.5);
        p.lineTo(14.5, 4.5);
        p.lineTo(14.5, 6.5);
        p.moveTo(6.5, 6.5);
        p.lineTo(7.5, 19.5);
        p.lineTo(16.5, 19.5);
        p.lineTo(17.5, 6.5);
        p.moveTo(10.5, 10);
        p.lineTo(10.5, 16);
        p.moveTo(13.5, 10);
        p.lineTo(13.5, 16);
        break;
    case CommonIcon::replay: {
        // Three quarters of a ring from the top round to the left, and an
        // arrow head at its start pointing back.
        const QRectF ring(5, 6, 14, 14);
        p.arcMoveTo(ring, 90);
        p.arcTo(ring, 90, -270);
        p.moveTo(12.5, 2.5);
        p.lineTo(9, 6);
        p.lineTo(12.5, 9.5);
        break;
    }
    case CommonIcon::dashboard:
        // Four panes, the left tall, the right short over a tall one.
        p.addRoundedRect(QRectF(4, 4, 7, 9), 1.5, 1.5);
        p.addRoundedRect(QRectF(4, 15.5, 7, 4.5), 1.5, 1.5);
        p.addRoundedRect(QRectF(13, 4, 7, 4.5), 1.5, 1.5);
        p.addRoundedRect(QRectF(13, 11, 7, 9), 1.5, 1.5);
        break;
    case CommonIcon::account: {
        // A head and shoulders inside a ring.
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.addEllipse(QRectF(9, 6.5, 6, 6));
        const QRectF shoulders(6.5, 14.5, 11, 9);
        p.arcMoveTo(shoulders, 150);
        p.arcTo(shoulders, 150, -120);
        break;
    }
    case CommonIcon::menu:
        for (double y : {6.5, 12.0, 17.5}) {
            p.moveTo(4, y);
            p.lineTo(20, y);
        }
        break;
    case CommonIcon::login:
        // An arrow into a door.
        p.moveTo(13, 4.5);
        p.lineTo(18.5, 4.5);
        p.lineTo(18.5, 19.5);
        p.lineTo(13, 19.5);
        p.moveTo(4, 12);
        p.lineTo(14, 12);
        p.moveTo(10.5, 8.5);
        p.lineTo(14, 12);
        p.lineTo(10.5, 15.5);
        break;
    case CommonIcon::power: {
        const QRectF ring(5, 5.5, 14, 14);
        p.arcMoveTo(ring, 115);
        p.arcTo(ring, 115, 310);
        p.moveTo(12, 3.5);
        p.lineTo(12, 11.5);
        break;
    }
    case CommonIcon::bolt:
        p.moveTo(13.5, 3);
        p.lineTo(6, 13.5);
        p.lineTo(11.5, 13.5);
        p.lineTo(10.5, 21);
        p.lineTo(18, 10.5);
        p.lineTo(12.5, 10.5);
        p.closeSubpath();
        break;
    case CommonIcon::save:
        // A floppy disk: body with a cut corner, label slot and shutter.
        p.moveTo(4.5, 4.5);
        p.lineTo(16, 4.5);
        p.lineTo(19.5, 8);
        p.lineTo(19.5, 19.5);
        p.lineTo(4.5, 19.5);
        p.closeSubpath();
        p.moveTo(8, 4.5);
        p.lineTo(8, 9);
        p.lineTo(15, 9);
        p.lineTo(15, 4.5);
        p.addEllipse(QRectF(10, 12.5, 4, 4));
        break;
    case CommonIcon::addCircle:
        p.addEllipse(QRectF(3, 3, 18, 18));
        p.moveTo(12, 8);
        p.lineTo(12, 16);
        p.moveTo(8, 12);
        p.lineTo(16, 12);
        break;
    case CommonIcon::error:
        p.addEllipse(QRectF(3.5, 3.5, 17, 17));
        p.moveTo(12, 7.5);
        p.lineTo(12, 12.5);
        // A short stroke with round caps is the dot.
        p.moveTo(12, 16.2);
        p.lineTo(12, 16.4);
        break;
    }
    return p;
}

// Dots are filled; every other icon is a stroke.
bool filled(CommonIcon icon)
{
    return icon == CommonIcon::more;
}

} // namespace

void paintIcon(QPainter &painter, const QRectF &box, CommonIcon icon, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::min(box.width(), box.height()) / 24.0;
    painter.translate(box.center().x() - 12 * scale, box.center().y() - 12 * scale);
    painter.scale(scale, scale);
    if (filled(icon)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(pathOf(icon));
    painter.restore();
}

} // namespace marigold
