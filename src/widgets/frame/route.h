#pragma once

// Routes: full pages, and the sheets and dialogs that open over a page. Each
// route animates one number, its progress, and draws itself from it.

#include "common/completer.h"
#include "models/enums.h"
#include "widgets/effects/motion.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace marigold {

class Navigator;

// What a route is closed with; none when it was dismissed.
using RouteResult = std::optional<QVariant>;

// Opening or closing a route from a widget that has no navigator above it.
struct NoNavigatorError : Error {
    NoNavigatorError() : Error("No navigator above the widget") {}
};

class Route : public QWidget {
    Q_OBJECT
public:
    ~Route() override;

    // The route a widget is shown in (the widget itself when it is one).
    [[nodiscard]] static Route *of(const QWidget *widget);

    [[nodiscard]] Navigator *navigator() const;
    [[nodiscard]] bool isFirst() const;
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isPopped() const { return _popped; }
    [[nodiscard]] QWidget *content() const { return _content; }

    // A page covers the routes below once it is in place; sheets and dialogs do not.
    [[nodiscard]] virtual bool opaque() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds transitionDuration() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds reverseTransitionDuration() const { return transitionDuration(); }
    // A tap on the barrier, or Escape, closes the route without a value.
    [[nodiscard]] virtual bool barrierDismissible() const { return false; }
    // The routes below are shown blurred behind it.
    [[nodiscard]] virtual bool blursBackdrop() const { return false; }

    // 0: off screen, 1: in place.
    [[nodiscard]] double progress() const { return _progress; }
    // The progress of the page pushed over this one, while this page follows it.
    [[nodiscard]] double secondaryProgress() const;
    [[nodiscard]] bool isAnimating() const;
    // Running forward (opening), in reverse (closing), or at rest at either end.
    [[nodiscard]] AnimationStatus status() const { return _status; }
    // True while the content is drawn as a picture during a transition.
    [[nodiscard]] bool showsSnapshot() const { return !_snapshot.isNull(); }

    // Completes with the value the route is popped with.
    [[nodiscard]] QCoro::Task<RouteResult> popped() const;
    // Pops this route with the result when it is the current route of its
    // navigator; anything else (already popped, covered) does nothing.
    bool pop(RouteResult result = std::nullopt);

Q_SIGNALS:
    void progressChanged(double progress);
    void statusChanged(AnimationStatus status);

protected:
    explicit Route(QWidget *content);

    // Places the content for the route's size and progress.
    virtual void layoutContent();
    // What lies under the content: a barrier, the blurred page behind.
    virtual void paintBackdrop(QPainter &painter);
    // Routes that fade or scale their content show a picture of it while
    // they move, drawn here.
    [[nodiscard]] virtual bool transitionsAsSnapshot() const { return false; }
    virtual void paintSnapshot(QPainter &painter, const QPixmap &snapshot);
    // A page that moves along when a page is pushed over it.
    [[nodiscard]] virtual bool followsNextPage() const { return false; }
    [[nodiscard]] bool isReversing() const { return _reversing; }
    [[nodiscard]] const QImage &backdrop() const { return _backdrop; }
    // Moves the route by hand (a drag) and lets it go again.
    void setProgressDirectly(double progress);
    void settleBack();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class Navigator;

    void _run(double target, std::function<void()> done);
    void _setFollowing(Route *next, bool moving);
    void _refreshSnapshot();
    void _setStatus(AnimationStatus status);

    QWidget *_content;
    QPointer<Navigator> _navigator;
    QVariantAnimation *_animation;
    double _progress = 0;
    AnimationStatus _status = AnimationStatus::dismissed;
    std::function<void()> _onDone;
    Completer<RouteResult> _result;
    bool _popped = false;
    bool _reversing = false;
    bool _barrierPressed = false;
    bool _snapshotOwn = false;
    bool _snapshotFollowing = false;
    QPixmap _snapshot;
    QImage _backdrop;
    QPointer<Route> _next;
    QPointer<QWidget> _focusBefore;
};

// A full page that slides along the horizontal axis while it fades (300 ms),
// and moves aside the same way when a page is pushed over it.
class CommonRoute : public Route {
    Q_OBJECT
public:
    explicit CommonRoute(QWidget *page) : Route(page) {}
    [[nodiscard]] bool opaque() const override { return true; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;

protected:
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    [[nodiscard]] bool followsNextPage() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;
};

// A full page that fades in and out (200 ms) and stays put under others.
class CommonDesktopRoute : public Route {
    Q_OBJECT
public:
    explicit CommonDesktopRoute(QWidget *page) : Route(page) {}
    [[nodiscard]] bool opaque() const override { return true; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;

protected:
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;
};

// Where a page of the shared-axis transition is drawn: its offset along x
// and its opacity, from its own progress and the progress of the page over it.
struct SharedAxisFrame {
    double dx = 0;
    double opacity = 1;
};
[[nodiscard]] SharedAxisFrame sharedAxisFrame(double progress, double secondaryProgress);

} // namespace marigold
