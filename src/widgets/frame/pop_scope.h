#pragma once

#include "common/lifetime.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace marigold {

// Lets a page answer a back request itself. The route is never popped by a
// back request alone: `onPop` is asked, and only a yes while the scope is
// still on screen closes the page. A pop by other code does not ask.
class CommonPopScope : public QWidget {
    Q_OBJECT
public:
    using OnPop = std::function<QCoro::Task<bool>(QWidget *context)>;

    CommonPopScope(QWidget *child, OnPop onPop, QWidget *parent = nullptr);

    // A back request reached the scope's route.
    void handleBackRequest();

private:
    OnPop _onPop;
    Lifetime _life;
};

// While shown, tells `setBlocked` that the application's back-or-exit
// handling must do nothing: true one frame after it is first shown, false
// one frame after it is gone. The flag is one bool, not a count.
class SystemBackBlock : public QWidget {
    Q_OBJECT
public:
    using SetBlocked = std::function<void(bool blocked)>;

    SystemBackBlock(QWidget *child, SetBlocked setBlocked, QWidget *parent = nullptr);
    ~SystemBackBlock() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SetBlocked _setBlocked;
    bool _shown = false;
};

} // namespace marigold
