#pragma once

// A small popup anchored to a button, and the menu shown in it. The menu's
// entries may open a sub-menu that slides in place of the list.

#include "widgets/icons.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QPointF>

#include <functional>
#include <optional>

namespace marigold {

class AnimatedCrossSlide;
class StateLayer;

struct PopupMenuItemData {
    QString label{};
    // None: the entry is disabled and shown faded.
    std::function<void()> onPressed{};
    std::optional<CommonIcon> icon{};
    // When not empty, the entry opens a sub-menu of these instead.
    QList<PopupMenuItemData> subItems{};
};

// One row of a menu.
class PopupMenuEntry : public QAbstractButton {
    Q_OBJECT
public:
    PopupMenuEntry(const PopupMenuItemData &item, bool dividerBelow, QWidget *parent = nullptr);

    [[nodiscard]] bool hasDividerBelow() const { return _divider; }
    // The colour of the icon and the label: faded when the entry does nothing.
    [[nodiscard]] QColor contentColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PopupMenuItemData _item;
    bool _divider;
    StateLayer *_layer;
};

// A card listing the entries; an entry with sub-items slides its sub-menu in,
// whose back button slides the list back.
class CommonPopupMenu : public QWidget {
    Q_OBJECT
public:
    explicit CommonPopupMenu(QList<PopupMenuItemData> items, QWidget *parent = nullptr);

    [[nodiscard]] bool showsSubMenu() const;
    // The rows of the list in front: the main list or the sub-menu.
    [[nodiscard]] QList<PopupMenuEntry *> entries() const;
    [[nodiscard]] QAbstractButton *backButton() const { return _back; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QWidget *_list(const QList<PopupMenuItemData> &items);
    void _openSubMenu(const PopupMenuItemData &item);

    QWidget *_scroll;
    AnimatedCrossSlide *_slide;
    QWidget *_main;
    QWidget *_sub;
    QAbstractButton *_back = nullptr;
    QWidget *_subList = nullptr;
};

class CommonPopupBox;

// The popup over the page: the page below stays, a tap beside the popup
// closes it. The popup grows out of its top-right corner with a slight
// overshoot over 250 ms each way, and is kept inside the route.
class CommonPopupRoute : public Route {
    Q_OBJECT
public:
    CommonPopupRoute(QWidget *popup, CommonPopupBox *box);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return true; }
    [[nodiscard]] QString barrierLabel() const { return _barrierLabel; }

protected:
    void layoutContent() override;
    // The popup's shadow; a tap beside it closes it, nothing dims the page.
    void paintBackdrop(QPainter &painter) override;
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;

private:
    QPointer<CommonPopupBox> _box;
    QString _barrierLabel;
};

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
};

} // namespace marigold
