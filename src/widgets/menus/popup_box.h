#pragma once

// A small popup anchored to a button.

#include "common/lifetime.h"
#include "widgets/menus/popup_route.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace marigold {

// Wraps an anchor and opens a popup next to it on request. The anchor is
// made by `targetBuilder`, which gets the open action; `popup` makes the
// popup each time it opens.
class CommonPopupBox : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(QPointF offset)>;
    CommonPopupBox(const std::function<QWidget *(Open open)> &targetBuilder, std::function<QWidget *()> popup,
                   QWidget *parent = nullptr);

    void open(QPointF offset = {});
    [[nodiscard]] bool isOpen() const { return _open; }
    // Where the popup's target is taken from, in the navigator's coordinates.
    [[nodiscard]] QPointF position() const { return _position; }
    [[nodiscard]] CommonPopupRoute *route() const { return _route; }

Q_SIGNALS:
    void positionChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _updatePosition();
    QCoro::Task<void> _watch(QCoro::Task<RouteResult> closed);

    std::function<QWidget *()> _popup;
    bool _open = false;
    QPointF _offset;
    QPointF _position;
    QPointer<CommonPopupRoute> _route;
    QPointer<QWidget> _watchedWindow;
    Lifetime _life;
};

} // namespace marigold
