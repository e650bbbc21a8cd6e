#pragma once

#include "common/lifetime.h"
#include "models/mari_account.h"
#include "providers/account_providers.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace marigold {

class MariAccountApi;
class MariAccountTokenStore;
class StateContainer;

// The account service client and token store of a container: the run's own
// unless a test seeds others.
extern const Provider<MariAccountApi *> mariAccountApiProvider;
extern const Provider<MariAccountTokenStore *> mariAccountTokenStoreProvider;

// The user's session with the account service, and the managed profile that
// the subscription becomes: restore at start-up, sign-in, sync, sign-out,
// password change. The state goes to mariAccountStateProvider.
//
// Sign-in, restore, sign-out and an ended session begin a new generation of
// the action's lifetime; a flow that finds it changed (or the action gone)
// after any wait stops there and changes nothing more, so a slow reply of an
// old session never lands in a new one.
class MariAccountAction {
public:
    static constexpr auto kManagedLabel = "MARIGOLD";
    static constexpr auto kRecommendedLabel = "MARIGOLD 推荐配置";

    explicit MariAccountAction(StateContainer &container);
    ~MariAccountAction();
    MariAccountAction(const MariAccountAction &) = delete;
    MariAccountAction &operator=(const MariAccountAction &) = delete;

    // Decides at once from the stored token; the service's verdict and a sync
    // follow in the background.
    QCoro::Task<void> restoreSession();
    // True once signed in; the subscription is synced afterwards, in the background.
    QCoro::Task<bool> loginAndSync(QString email, QString password);
    // Downloads the subscription into the managed profile, makes it current
    // and has it applied. Silent: no notice, and no error kept for a missing token.
    QCoro::Task<bool> syncAccountProfile(bool silence = false);
    QCoro::Task<void> logout();
    // A successful change ends the session.
    QCoro::Task<bool> changePassword(QString newPassword, QString oldPassword);

    [[nodiscard]] const MariAccountState &state() const;
    [[nodiscard]] std::uint64_t generation() const { return _life.generation(); }

private:
    struct RunOptions {
        bool isSync = false;
        bool loading = true;
        bool silence = false;
    };

    using Operation = std::function<QCoro::Task<bool>()>;

    // The frame of every call to the service: progress, the error and the
    // notice of a failure, the end of the session on a 403. None after a failure.
    QCoro::Task<std::optional<bool>> _run(Operation operation, RunOptions options);
    // False when the flow went stale on the way.
    QCoro::Task<bool> _syncWithToken(QString token, LifeGuard flow);
    QCoro::Task<Profile> _saveManagedProfile(MariSubscribe subscribe, MariAccountProps stored, LifeGuard flow);
    [[nodiscard]] std::optional<Profile> _findManagedProfile(std::optional<qint64> id) const;
    [[nodiscard]] static std::optional<MariSubscribe> _subscribeFromProfile(const std::optional<Profile> &profile,
                                                                            const std::optional<QString> &email);
    // Ends the session with the message; gives the flow it began.
    QCoro::Task<LifeGuard> _clearExpiredSession(QString message);
    QCoro::Task<void> _disableProxy();
    void _notify(const QString &message) const;

    void _setState(MariAccountState state);
    template<typename F>
    void _updateState(F &&change)
    {
        MariAccountState next = state();
        change(next);
        _setState(std::move(next));
    }
    [[nodiscard]] MariAccountProps _stored() const;
    void _store(MariAccountProps props);
    void _setCurrentProfileId(std::optional<qint64> id);
    [[nodiscard]] MariAccountApi &_api() const;
    [[nodiscard]] MariAccountTokenStore &_tokens() const;

    StateContainer &_container;
    AccountSessionHooks _hooks;
    // Flows hold a guard of it: gone means the action is gone, and not current
    // that the session changed since the flow began.
    Lifetime _life;
};

inline const QString kMariAccountActionProvider = QStringLiteral("mariAccountActionProvider");
// The container's one account action.
MariAccountAction &mariAccountAction(StateContainer &container);

} // namespace marigold
