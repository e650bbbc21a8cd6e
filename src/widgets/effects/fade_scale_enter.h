#pragma once

#include "widgets/effects/paint_transform.h"

#include <QWidget>

namespace marigold {

class AnimationController;

// The entrance at value t: fully opaque from t = 0.3 on, growing from 0.7.
[[nodiscard]] PaintFrame fadeScaleEnterFrame(double t);

// Shows its child at a value of the entrance that someone else drives.
class FadeScaleEnterTransition : public QWidget {
    Q_OBJECT
public:
    explicit FadeScaleEnterTransition(QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] double value() const { return _value; }
    void setValue(double t);

private:
    QWidget *_child;
    double _value = 1;
};

// Plays the entrance once (300 ms, ease-in-out) when first shown.
class FadeScaleEnterBox : public QWidget {
    Q_OBJECT
public:
    explicit FadeScaleEnterBox(QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] const FadeScaleEnterTransition *transition() const { return _transition; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    FadeScaleEnterTransition *_transition;
    AnimationController *_controller;
    bool _played = false;
};

} // namespace marigold
