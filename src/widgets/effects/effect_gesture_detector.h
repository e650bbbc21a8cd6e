#pragma once

#include <QWidget>

class QVariantAnimation;

namespace marigold {

class LongPressRecognizer;
class Scheduler;

// Shrinks its child to 0.95 while a long press on it lasts (200 ms, ease-out)
// and brings it back when the press ends. A long press emits `longPressed`
// as soon as it is recognised.
class EffectGestureDetector : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.95;

    explicit EffectGestureDetector(QWidget *child, QWidget *parent = nullptr, Scheduler *scheduler = nullptr);

    // The scale the child is drawn at now.
    [[nodiscard]] double scale() const;
    [[nodiscard]] double targetScale() const { return _target; }

Q_SIGNALS:
    void longPressed();

private:
    void _scaleTo(double target);

    QWidget *_child;
    LongPressRecognizer *_recognizer;
    QVariantAnimation *_scale;
    double _target = 1.0;
};

} // namespace marigold
