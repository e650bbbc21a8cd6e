#pragma once

// The kit's icons, drawn as strokes on a 24-unit grid so they stay sharp at
// any size and take any colour.

class QColor;
class QPainter;
class QRectF;

namespace marigold {

enum class CommonIcon {
    back, close, add, check, edit, more, refresh, settings, expandMore, error, remove, replay,
    dashboard, account, menu, login, power, bolt, save, addCircle,
    playCircle, language, style, download, document, info, gavel, wrench, cloudSync, keyboard, developerBoard,
    openInNew, chevronRight, visibility, visibilityOff, sync, lock, logout, tunnel, swapHoriz
};

void paintIcon(QPainter &painter, const QRectF &box, CommonIcon icon, const QColor &color);

} // namespace marigold
