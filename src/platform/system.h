#pragma once

#include "models/enums.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace marigold {

// Operating system utilities: its version, the administrator rights TUN needs
// on the core program, and leaving or hiding the main window.
class System {
public:
    [[nodiscard]] QCoro::Task<int> version() const;

    // The core program is owned by root:admin with the set-user-ID bit.
    [[nodiscard]] QCoro::Task<bool> checkIsAdmin() const;
    // Shows the administrator prompt that makes the core program set-user-ID
    // root; `none` when it already is.
    [[nodiscard]] QCoro::Task<AuthorizeCode> authorizeCore() const;

    QCoro::Task<void> exit();
    QCoro::Task<void> back();

    // The main window, once the window manager has one; nothing happens
    // without it.
    void setWindow(QWidget *window);
    // How the process ends; tests replace it.
    void setTerminate(std::function<void(int code)> terminate) { _terminate = std::move(terminate); }
    // The core program's path; the executable's folder by default.
    void setCorePath(std::optional<QString> path) { _corePath = std::move(path); }
    [[nodiscard]] QString corePath() const;

private:
    QPointer<QWidget> _window;
    std::function<void(int)> _terminate;
    std::optional<QString> _corePath;
};

System &systemUtil();

} // namespace marigold
