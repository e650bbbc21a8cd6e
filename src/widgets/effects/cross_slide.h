#pragma once

#include "widgets/effects/paint_transform.h"

#include <QEasingCurve>
#include <QWidget>

#include <chrono>

namespace marigold {

class AnimationController;

enum class CrossSlideState { showFirst, showSecond };

struct CrossSlideFrames {
    PaintFrame first;
    PaintFrame second;
};

// At controller value t the first child has faded by firstCurve(t) and slid
// left by that share of its width; the second has appeared by secondCurve(t)
// and comes in from the right by what is still missing.
[[nodiscard]] CrossSlideFrames crossSlideFrames(double t, const QEasingCurve &firstCurve,
                                                const QEasingCurve &secondCurve, double firstWidth,
                                                double secondWidth);

struct CrossSlideOptions {
    std::chrono::milliseconds duration{250};
    QEasingCurve firstCurve{QEasingCurve::Linear};
    QEasingCurve secondCurve{QEasingCurve::Linear};
    QEasingCurve sizeCurve{QEasingCurve::Linear};
    Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter;
    // The child underneath gives up the focus while the two move.
    bool excludeBottomFocus = true;
};

// Switches between two children, sliding one out to the left and the other
// in from the right, while its own size follows the child on top. Both
// children stay alive; the one underneath takes no pointer input and is
// hidden once it has faded out.
class AnimatedCrossSlide : public QWidget {
    Q_OBJECT
public:
    AnimatedCrossSlide(QWidget *first, QWidget *second, CrossSlideState state, CrossSlideOptions options = {},
                       QWidget *parent = nullptr);

    [[nodiscard]] CrossSlideState state() const { return _state; }
    void setState(CrossSlideState state);
    [[nodiscard]] double value() const;
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] QWidget *first() const { return _first; }
    [[nodiscard]] QWidget *second() const { return _second; }
    // The child that sets the size and takes the input.
    [[nodiscard]] QWidget *topChild() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _restack();
    void _retargetSize();
    void _apply();
    void _layout();
    [[nodiscard]] QSize _targetSize() const;

    QWidget *_first;
    QWidget *_second;
    CrossSlideState _state;
    CrossSlideOptions _options;
    AnimationController *_controller;
    AnimationController *_sizeController;
    QSize _sizeFrom;
    QSize _sizeTo;
};

} // namespace marigold
