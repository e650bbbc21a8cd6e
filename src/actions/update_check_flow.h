#pragma once

#include "common/completer.h"
#include "common/lifetime.h"
#include "net/update_check.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marigold {

// Runs one update check at a time: a second caller while one runs shares it.
// Once any caller of the running check is the user, its outcome is shown
// (the failure and up-to-date callbacks run only then); a newer version is
// offered either way, and the product's web site opens when the user agrees.
class UpdateCheckFlow {
public:
    using Check = std::function<QCoro::Task<UpdateCheckResult>()>;
    // Offers the version; true when the user wants it.
    using Confirm = std::function<QCoro::Task<bool>(const UpdateVersion &)>;
    using Callback = std::function<QCoro::Task<void>()>;

    // A failing callback ends the run; its failure reaches every caller.
    QCoro::Task<void> run(Check check, Confirm confirm, Callback onFailed, Callback onUpToDate, bool isUser);

    [[nodiscard]] bool isRunning() const { return _pending.has_value(); }
    [[nodiscard]] bool isUser() const { return _isUser; }

private:
    // The running check may outlive the flow: it looks at the flow only while `life` is alive.
    QCoro::Task<void> _run(LifeGuard life, Check check, Confirm confirm, Callback onFailed, Callback onUpToDate,
                           Completer<void> done);
    QCoro::Task<void> _outcome(LifeGuard life, UpdateCheckResult result, Confirm confirm, Callback onFailed,
                               Callback onUpToDate);

    std::optional<Completer<void>> _pending;
    bool _isUser = false;
    Lifetime _life;
};

} // namespace marigold
