#pragma once

// The about page: the product, its version and description, the web site and
// the log export. Five quick taps on its header turn developer mode on.

#include "views/common/titled_page.h"

#include <QAbstractButton>

class QScrollArea;

#include <chrono>
#include <functional>
#include <memory>

namespace marigold {

class Scheduler;
class ScheduledCall;
class StateContainer;
class StateLayer;

// Runs its callback on every fifth tap in a row, each tap less than a second
// after the one before; a longer pause starts the count anew. Space and Enter
// tap it too, so the keyboard reaches what the pointer does.
class DeveloperModeDetector : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kTaps = 5;
    static constexpr std::chrono::milliseconds kPause{1000};

    DeveloperModeDetector(QWidget *child, Scheduler &scheduler, std::function<void()> onEnable,
                          QWidget *parent = nullptr);
    ~DeveloperModeDetector() override;

    void handleTap();
    [[nodiscard]] int count() const { return _count; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _resetCounter();

    QWidget *_child;
    Scheduler &_scheduler;
    std::function<void()> _onEnable;
    StateLayer *_layer;
    int _count = 0;
    std::shared_ptr<ScheduledCall> _reset;
};

class AboutView : public TitledPage {
    Q_OBJECT
public:
    explicit AboutView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] DeveloperModeDetector *detector() const { return _detector; }

protected:
    void changeEvent(QEvent *event) override;

private:
    AboutView(StateContainer &container, QScrollArea *list, QWidget *parent);
    void _build();
    void _enableDeveloperMode();

    StateContainer &_container;
    QScrollArea *_list;
    DeveloperModeDetector *_detector = nullptr;
};

} // namespace marigold
