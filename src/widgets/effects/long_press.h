#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <memory>

class QWidget;

namespace marigold {

class Scheduler;
class ScheduledCall;

// Long presses on a widget and everything inside it: the left button held
// for 500 ms without moving away. Once a press is long, the control that
// took it is released off itself (so it does not click) and the real release
// ends the long press instead.
class LongPressRecognizer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{500};
    // How far the pointer may wander before the press is no longer long.
    static constexpr double kSlop = 18;

    explicit LongPressRecognizer(QWidget *target, Scheduler *scheduler = nullptr);
    ~LongPressRecognizer() override;

    [[nodiscard]] bool isLongPressing() const { return _long; }

Q_SIGNALS:
    // The press became long, at this global position.
    void started(QPoint globalPosition);
    // The button of a long press was released.
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watch(QWidget *widget);
    void _cancel();
    void _recognize();

    QWidget *_target;
    Scheduler *_scheduler;
    std::shared_ptr<ScheduledCall> _pending;
    QPointer<QWidget> _pressed;
    QPoint _pressGlobal;
    bool _long = false;
    bool _synthesizing = false;
};

} // namespace marigold
