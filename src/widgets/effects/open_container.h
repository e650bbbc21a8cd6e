#pragma once

// The container transform: a row grows into a full page, and the page
// shrinks back into the row when it closes.

#include "common/lifetime.h"
#include "widgets/effects/motion.h"
#include "widgets/frame/route.h"

#include <QPixmap>

#include <functional>

namespace marigold {

class Hideable;

// A schedule over an animation's 0 to 1: segments in order, each taking a
// share of the range proportional to its weight and running from `begin` to
// `end` (equal ends: a constant). The flipped form keeps the segments and
// takes their weights in reverse order.
class FlippableTweenSequence {
public:
    struct Segment {
        double begin;
        double end;
        double weight;
    };
    explicit FlippableTweenSequence(QList<Segment> segments);

    [[nodiscard]] double valueAt(double t) const;
    [[nodiscard]] const FlippableTweenSequence &flipped() const;

private:
    QList<Segment> _segments;
    mutable std::shared_ptr<FlippableTweenSequence> _flipped;
};

using OpenContainerClose = std::function<void(RouteResult)>;

// The page route of an open container: while it moves, a surface of the
// scheme's surface colour travels between the row's rectangle and the whole
// navigator, holding a picture of the row (scaled with it) under a picture
// of the page (fading by its schedule). At rest the page itself is shown.
class OpenContainerRoute : public Route {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{300};

    OpenContainerRoute(QWidget *page, Hideable *hideable);
    ~OpenContainerRoute() override;

    [[nodiscard]] bool opaque() const override { return true; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override { return kDuration; }

    // Where the surface is now, in the navigator's coordinates, and how much
    // of each picture shows.
    [[nodiscard]] QRectF surfaceRect() const;
    [[nodiscard]] double closedOpacity() const;
    [[nodiscard]] double openOpacity() const;
    [[nodiscard]] QRectF beginRect() const { return _begin; }
    // The direction changed while the transition ran.
    [[nodiscard]] bool interrupted() const;

protected:
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintBackdrop(QPainter &painter) override;
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;

private:
    void _measure();
    void _onStatus(AnimationStatus status);
    [[nodiscard]] const FlippableTweenSequence &_schedule(const FlippableTweenSequence &plain) const;

    QPointer<Hideable> _hideable;
    QRectF _begin;
    QPixmap _closedPicture;
    CurvedProgress _curve;
    std::optional<AnimationStatus> _lastStatus;
    std::optional<AnimationStatus> _status;
};

// A row that opens a page with the container transform. The closed child is
// made once and tapped anywhere to open; the page is made for each opening
// and handed the action that closes it with a value, which reaches
// `onClosed` (nothing when the page was closed another way).
class OpenContainer : public QWidget {
    Q_OBJECT
public:
    using ClosedBuilder = std::function<QWidget *(std::function<void()> open)>;
    using OpenBuilder = std::function<QWidget *(OpenContainerClose close)>;

    OpenContainer(const ClosedBuilder &closedBuilder, OpenBuilder openBuilder,
                  std::function<void(RouteResult)> onClosed = {}, QWidget *parent = nullptr);

    // Opens the page on the nearest navigator; completes once the page has
    // closed and `onClosed` has heard of it.
    QCoro::Task<> openContainer();

    [[nodiscard]] Hideable *hideable() const { return _hideable; }

private:
    OpenBuilder _openBuilder;
    std::function<void(RouteResult)> _onClosed;
    Hideable *_hideable;
    Lifetime _life;
};

} // namespace marigold
