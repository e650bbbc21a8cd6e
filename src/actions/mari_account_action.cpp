/*
 * Keeps the account session, its stored settings and its managed subscription profile in step.
 * Network work goes through _run, which turns failures into account state and ends the session on
 * a 403. Each flow holds a guard on the session's life and checks it after waiting: restoring,
 * signing in, signing out and expiry renew that life, so older flows stop before writing their
 * results, while syncing and password changes join the current one. A sync fetches the account
 * data, downloads the profile, then updates settings, current profile and state before asking for
 * the profile to be applied.
 */
#include "actions/mari_account_action.h"

#include "account/mari_account_api.h"
#include "account/mari_account_token_store.h"
#include "common/errors.h"
#include "common/extensions.h"
#include "core/core_controller.h"
#include "core/profile_update.h"
#include "core/state_error.h"
#include "l10n/app_localizations.h"
#include "net/http_client.h"
#include "net/request.h"
#include "providers/database_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include <QDateTime>

namespace marigold {

namespace {

AppLocalizations currentTexts()
{
    return currentAppLocalizations();
}

// Carried by the exception that abandons a profile download when the session it belongs to has
// ended.
constexpr auto kSessionChanged = "Subscription session changed";

// During a sync a bad profile configuration gets the general sync text. Other standard exceptions
// leave their empty handler and reach the common text at the end; types outside std::exception are
// reported as an unknown network error.
QString failureText(const std::exception_ptr &failure, bool isSync)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ProfileConfigException &) {
        if (isSync)
            return currentTexts().subscriptionSyncFailed();
    } catch (const std::exception &) {
    } catch (...) {
        return currentTexts().unknownNetworkError();
    }
    // The subscription address carries the account's token in its path or query.
    return shownErrorText(failure);
}

// Only an API answer with status 403 ends the session. A timeout, for example, leaves the user
// signed in with an error.
bool isExpiredSession(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MariAccountApiException &e) {
        return e.statusCode() == 403;
    } catch (...) {
        return false;
    }
}

// The address of the account's subscription, as the managed profile keeps it.
Profile managedCopy(Profile profile, const MariSubscribe &subscribe)
{
    // Writing the label every time lets _findManagedProfile recognise the profile later, even
    // under another id. Fields not set here, the id among them, stay as they were in the profile
    // passed in.
    profile.label = QString::fromUtf8(MariAccountAction::kManagedLabel);
    profile.url = subscribe.subscribeUrl;
    profile.subscriptionInfo = subscribe.subscriptionInfo();
    profile.autoUpdate = true;
    return profile;
}

} // namespace

const Provider<MariAccountApi *> mariAccountApiProvider =
    valueProvider<MariAccountApi *>(QStringLiteral("mariAccountApiProvider"), std::function([] { return &mariAccountApi(); }));
const Provider<MariAccountTokenStore *> mariAccountTokenStoreProvider = valueProvider<MariAccountTokenStore *>(
    QStringLiteral("mariAccountTokenStoreProvider"), std::function([] { return &mariAccountTokenStore(); }));

MariAccountAction::MariAccountAction(StateContainer &container)
    : _container(container), _hooks(accountSessionHooks(container))
{
    // Publishes the first state, taken from the stored settings.
    (void)state();
}

MariAccountAction::~MariAccountAction() = default;

MariAccountAction &mariAccountAction(StateContainer &container)
{
    return container.action<MariAccountAction>(kMariAccountActionProvider);
}

QCoro::Task<bool> syncAccountProfileSilently(StateContainer &container)
{
    return mariAccountAction(container).syncAccountProfile(true);
}

const MariAccountState &MariAccountAction::state() const
{
    return _container.read(mariAccountStateProvider);
}

void MariAccountAction::_setState(MariAccountState state)
{
    _container.set(mariAccountStateProvider, std::move(state));
}

MariAccountProps MariAccountAction::_stored() const
{
    return _container.read(mariAccountSettingProvider);
}

void MariAccountAction::_store(MariAccountProps props)
{
    _container.set(mariAccountSettingProvider, std::move(props));
}

void MariAccountAction::_setCurrentProfileId(std::optional<qint64> id)
{
    _container.set(currentProfileIdProvider, id);
}

MariAccountApi &MariAccountAction::_api() const
{
    return *_container.read(mariAccountApiProvider);
}

MariAccountTokenStore &MariAccountAction::_tokens() const
{
    return *_container.read(mariAccountTokenStoreProvider);
}

void MariAccountAction::_notify(const QString &message) const
{
    if (_hooks.showNotifier)
        _hooks.showNotifier(message);
}

QCoro::Task<void> MariAccountAction::_disableProxy()
{
    if (_hooks.disableProxy)
        co_await _hooks.disableProxy();
}

// Gives the operation's value, or none when it failed. Callers that start a new session must renew
// its life before coming here, because the guard taken below joins whichever life is current.
QCoro::Task<std::optional<bool>> MariAccountAction::_run(Operation operation, RunOptions options)
{
    LifeGuard flow = _life.guard();
    // A run with loading also clears the previous error; a background run leaves it visible until
    // it has a result of its own.
    if (options.loading) {
        _updateState([](MariAccountState &s) {
            s.isLoading = true;
            s.error.reset();
        });
    }
    std::exception_ptr failure;
    try {
        const bool value = co_await operation();
        // A flow that is no longer current leaves the flag alone, since it may now belong to a
        // newer one. The value is returned all the same.
        if (options.loading && flow.current())
            _updateState([](MariAccountState &s) { s.isLoading = false; });
        co_return value;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and handling the
        // failure needs to wait.
        failure = std::current_exception();
    }
    // A failure that arrives after, say, a logout belongs to the old session and is dropped
    // without a message.
    if (!flow.current())
        co_return std::nullopt;

    const QString message = failureText(failure, options.isSync);
    try {
        if (isExpiredSession(failure)) {
            // The session ends here and goes on as the flow that ended it.
            flow = co_await _clearExpiredSession(message);
            // The guard was replaced by the new life's, since the old one is no longer current
            // after the clearing. Without that, the message below would be skipped by callers'
            // checks and the loading flag left as it was.
            if (!flow.current())
                co_return std::nullopt;
        } else {
            _updateState([&](MariAccountState &s) {
                s.initialized = true;
                s.isLoading = false;
                s.error = message;
            });
            // After a failed sync the profile already on disk may still serve. It is checked only
            // while the core is connected, because only then is there something to ask.
            if (options.isSync && _container.read(coreStatusProvider) == CoreStatus::connected
                && _hooks.checkLocalProfile) {
                std::exception_ptr unusable;
                try {
                    co_await _hooks.checkLocalProfile();
                } catch (...) {
                    unusable = std::current_exception();
                }
                if (!flow.current())
                    co_return std::nullopt;
                if (unusable) {
                    _updateState([&](MariAccountState &s) {
                        // The sync failure stays first and the second finding follows on its own
                        // line, so the user sees both.
                        s.error = message + QLatin1Char('\n') + currentTexts().localProfileUnavailable();
                    });
                }
            }
        }
        if (!options.silence)
            _notify(message);
    } catch (...) {
        // Handling the failure has itself failed: lower the loading flag before passing that on,
        // or it would stay up.
        if (options.loading && flow.current())
            _updateState([](MariAccountState &s) { s.isLoading = false; });
        throw;
    }
    if (options.loading && flow.current())
        _updateState([](MariAccountState &s) { s.isLoading = false; });
    co_return std::nullopt;
}

// Works in two stages: the stored session is published at once so start-up need not wait for the
// network, then a detached check confirms it and syncs.
QCoro::Task<void> MariAccountAction::restoreSession()
{
    const LifeGuard flow = _life.renew();
    const std::optional<QString> token = co_await _tokens().read();
    if (!flow.current())
        co_return;
    const MariAccountProps stored = _stored();

    if (!token) {
        // Without a token no profile may stay selected, but the cached subscription is still put
        // in the state.
        _setCurrentProfileId(std::nullopt);
        _updateState([&](MariAccountState &s) {
            s.initialized = true;
            s.isLoggedIn = false;
            s.subscribe = stored.cachedSubscribe;
        });
        co_return;
    }

    const std::optional<Profile> managed = _findManagedProfile(stored.managedProfileId);
    if (managed) {
        _setCurrentProfileId(managed->id);
        // The profile may have been found by its label instead of its id. If the stored id 7 is
        // gone and profile 12 carries the label, 12 is stored from here on.
        if (stored.managedProfileId != managed->id) {
            MariAccountProps next = stored;
            next.managedProfileId = managed->id;
            _store(std::move(next));
        }
    }
    MariAccountState next;
    next.initialized = true;
    next.isLoggedIn = true;
    next.email = stored.email;
    next.lastSyncAt = stored.lastSyncAt;
    next.managedProfileId = managed ? std::optional(managed->id) : stored.managedProfileId;
    // The cached subscription is preferred; the figures kept in the profile stand in when there is
    // none.
    next.subscribe = stored.cachedSubscribe ? stored.cachedSubscribe : _subscribeFromProfile(managed, stored.email);
    _setState(std::move(next));

    // The service's verdict comes later; until then the stored session stands.
    Operation check = [this, flow, token = *token]() -> QCoro::Task<bool> {
        const bool accepted = co_await _api().checkLogin(token);
        if (!flow.current())
            co_return false;
        if (!accepted) {
            // A refused token is an answer, not an exception, so the session is cleared here and
            // false returned. _run then has no failure to report.
            co_await _clearExpiredSession(currentTexts().loginExpiredRelogin());
            co_return false;
        }
        co_return co_await _syncWithToken(token, flow);
    };
    // No loading flag and no short message at start-up; a failure shows only in the state's error.
    const RunOptions options{.isSync = true, .loading = false, .silence = true};
    detachTask(_run(std::move(check), options), QStringLiteral("restoreSession"));
}

QCoro::Task<bool> MariAccountAction::loginAndSync(QString email, QString password)
{
    const LifeGuard flow = _life.renew();
    Operation signIn = [this, flow, email, password]() -> QCoro::Task<bool> {
        const QString token = co_await _api().login(email, password);
        if (!flow.current())
            co_return false;
        // The token is stored before the state says signed in, so the sync started afterwards can
        // read it.
        co_await _tokens().write(token);
        if (!flow.current())
            co_return false;

        MariAccountProps stored = _stored();
        // Compared without regard to case. The same account keeps its managed profile, last sync
        // time and cached subscription; for a different one all three are dropped, so nothing of
        // the previous user is shown or overwritten.
        const bool sameAccount = stored.email && stored.email->toLower() == email.toLower();
        const std::optional<Profile> managed =
            sameAccount ? _findManagedProfile(stored.managedProfileId) : std::nullopt;
        const std::optional<qint64> managedId = managed ? std::optional(managed->id) : std::nullopt;
        stored.managedProfileId = managedId;
        stored.email = email;
        if (!sameAccount) {
            stored.lastSyncAt.reset();
            stored.cachedSubscribe.reset();
        }
        _store(stored);
        _setCurrentProfileId(managedId);

        MariAccountState next;
        next.initialized = true;
        next.isLoggedIn = true;
        next.email = email;
        next.lastSyncAt = stored.lastSyncAt;
        next.subscribe = stored.cachedSubscribe;
        next.managedProfileId = managedId;
        _setState(std::move(next));
        co_return true;
    };
    // Named first: g++ 12 mishandles a braced list inside a co_await expression.
    const RunOptions options;
    const bool signedIn = (co_await _run(std::move(signIn), options)).value_or(false);
    // Sign-in is complete without the sync: it runs detached, and its failure does not change the
    // result returned here.
    if (signedIn && flow.current())
        detachTask(syncAccountProfile(true), QStringLiteral("syncAccountProfile"));
    co_return signedIn;
}

// Joins the current session rather than renewing it. True means the profile was fetched and saved;
// a missing token, a failure or a changed session all give false.
QCoro::Task<bool> MariAccountAction::syncAccountProfile(bool silence)
{
    const LifeGuard flow = _life.guard();
    const std::optional<QString> token = co_await _tokens().read();
    if (!flow.current())
        co_return false;

    if (token) {
        // The token is passed on by value, so the sync's own frame holds it for as long as it
        // runs.
        Operation sync = [this, flow, token = *token]() { return _syncWithToken(token, flow); };
        const RunOptions options{.isSync = true, .loading = true, .silence = silence};
        co_return (co_await _run(std::move(sync), options)).value_or(false);
    }

    const QString message = currentTexts().loginRequiredMarigold();
    _setCurrentProfileId(std::nullopt);
    _updateState([&](MariAccountState &s) {
        s.initialized = true;
        s.isLoggedIn = false;
        // A silent call clears the error instead of setting one, so a background sync does not put
        // up a sign-in demand.
        s.error = silence ? std::nullopt : std::optional(message);
    });
    co_await _disableProxy();
    // Turning the proxy off may take a while; if another session has begun meanwhile, the message
    // no longer applies.
    if (!silence && flow.current())
        _notify(message);
    co_return false;
}

QCoro::Task<bool> MariAccountAction::_syncWithToken(QString token, LifeGuard flow)
{
    const MariAccountProps stored = _stored();
    MariAccountApi &api = _api();
    // Both at once; each is awaited, so neither is left running unobserved.
    QCoro::Task<MariUserInfo> userInfoCall = api.getUserInfo(token);
    QCoro::Task<MariSubscribe> subscribeCall = api.getSubscribe(token);
    std::exception_ptr failure;
    std::optional<MariUserInfo> userInfo;
    std::optional<MariSubscribe> subscribe;
    try {
        userInfo = co_await std::move(userInfoCall);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        subscribe = co_await std::move(subscribeCall);
    } catch (...) {
        // The first call's failure wins. If the user information gives a 403 and the subscription
        // a timeout, the 403 is rethrown and _run ends the session.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!flow.current())
        co_return false;

    // Checked before the download, so an unusable address replaces neither the managed profile nor
    // the stored settings.
    if (!isUrl(subscribe->subscribeUrl))
        throw MariAccountApiException(currentTexts().invalidSubscribeUrl());

    const Profile profile = co_await _saveManagedProfile(*subscribe, stored, flow);
    if (!flow.current())
        co_return false;

    // The subscription's email is preferred, then the one in the user information, then the stored
    // one.
    const QString email = takeFirstValid(subscribe->email, {userInfo->email, stored.email});
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(_container.nowMs());
    MariAccountProps next = stored;
    next.managedProfileId = profile.id;
    next.email = email;
    next.lastSyncAt = now;
    next.cachedSubscribe = *subscribe;
    _store(std::move(next));
    _setCurrentProfileId(profile.id);

    MariAccountState synced;
    synced.initialized = true;
    synced.isLoggedIn = true;
    synced.email = email;
    synced.lastSyncAt = now;
    synced.managedProfileId = profile.id;
    synced.userInfo = userInfo;
    synced.subscribe = subscribe;
    _setState(std::move(synced));

    // Comes last, when the new profile is saved and selected, so that applying it finds the
    // current data.
    if (_hooks.applyProfileDebounce)
        _hooks.applyProfileDebounce();
    co_return true;
}

QCoro::Task<Profile> MariAccountAction::_saveManagedProfile(MariSubscribe subscribe, MariAccountProps stored,
                                                             LifeGuard flow)
{
    // Starting from the existing profile updates it in place; a fresh one is made only when none
    // is found, which avoids a second managed entry after each sync.
    Profile base = _findManagedProfile(stored.managedProfileId).value_or(Profile::normal());
    // Lets the update ask whether its session still stands while it is under way.
    SessionCheck isCurrent = [flow] { return flow.current(); };
    Profile updated = co_await ProfileExtension::update(managedCopy(std::move(base), subscribe), isCurrent,
                                                        &coreController(), &request());
    // There is no profile to return for an ended session, so this throws. _run holds a guard on
    // the same life, finds it out of date too and drops the failure unseen.
    if (!flow.current())
        throw StateError(kSessionChanged);
    // The service's figures replace what the download's headers reported.
    Profile managed = managedCopy(std::move(updated), subscribe);
    Profiles(_container).put(managed);
    co_return managed;
}

// Looks by id first, then takes the first profile in list order with one of the two known labels.
// Without an id nothing is searched, even if a labelled profile exists.
std::optional<Profile> MariAccountAction::_findManagedProfile(std::optional<qint64> id) const
{
    if (!id)
        return std::nullopt;
    const QList<Profile> &profiles = _container.read(profilesProvider);
    if (std::optional<Profile> byId = getProfile(profiles, id))
        return byId;
    for (const Profile &profile : profiles) {
        if (profile.label == QString::fromUtf8(kManagedLabel) || profile.label == QString::fromUtf8(kRecommendedLabel))
            return profile;
    }
    return std::nullopt;
}

std::optional<MariSubscribe> MariAccountAction::_subscribeFromProfile(const std::optional<Profile> &profile,
                                                                      const std::optional<QString> &email)
{
    // Without traffic figures there is nothing to rebuild, so the result is none rather than a
    // subscription full of zeros.
    if (!profile || !profile->subscriptionInfo)
        return std::nullopt;
    const SubscriptionInfo &info = *profile->subscriptionInfo;
    MariSubscribe subscribe;
    subscribe.email = email.value_or(QString());
    subscribe.subscribeUrl = profile->url;
    subscribe.u = info.upload;
    subscribe.d = info.download;
    subscribe.transferEnable = info.total;
    subscribe.expiredAt = info.expire;
    return subscribe;
}

// Renewing first makes running syncs stop before they can write. The stored settings are left
// alone, so signing in again with the same email finds the managed profile.
QCoro::Task<void> MariAccountAction::logout()
{
    const LifeGuard flow = _life.renew();
    co_await _tokens().remove();
    if (!flow.current())
        co_return;
    _setCurrentProfileId(std::nullopt);
    MariAccountState next;
    next.initialized = true;
    next.managedProfileId = _stored().managedProfileId;
    _setState(std::move(next));
    co_await _disableProxy();
}

// A successful change ends the session, and the user signs in again with the new password. Without
// a token the state is set to signed out and asks for sign-in.
QCoro::Task<bool> MariAccountAction::changePassword(QString newPassword, QString oldPassword)
{
    const LifeGuard flow = _life.guard();
    const std::optional<QString> token = co_await _tokens().read();
    if (!flow.current())
        co_return false;

    if (token) {
        Operation change = [this, flow, newPassword, oldPassword, token = *token]() -> QCoro::Task<bool> {
            co_await _api().changePassword(newPassword, oldPassword, token);
            if (!flow.current())
                co_return false;
            // This renews the session's life, so _run no longer touches the state that logout has
            // just written, yet still passes the true below to the caller.
            co_await logout();
            co_return true;
        };
        const RunOptions options{.silence = true};
        co_return (co_await _run(std::move(change), options)).value_or(false);
    }

    _setCurrentProfileId(std::nullopt);
    _updateState([](MariAccountState &s) {
        s.initialized = true;
        s.isLoading = false;
        s.isLoggedIn = false;
        s.error = currentTexts().loginRequiredMarigold();
    });
    co_return false;
}

// Returns the guard of the life it starts, so that _run can go on reporting under it. Unlike a
// logout, it keeps the email, last sync time and subscription in the state next to the message.
QCoro::Task<LifeGuard> MariAccountAction::_clearExpiredSession(QString message)
{
    const LifeGuard flow = _life.renew();
    co_await _tokens().remove();
    // Another flow took over while the token was being removed; the guard returned is already out
    // of date, which tells the caller to stop.
    if (!flow.current())
        co_return flow;
    const MariAccountProps stored = _stored();
    _setCurrentProfileId(std::nullopt);
    MariAccountState next;
    next.initialized = true;
    next.error = message;
    next.email = stored.email;
    next.lastSyncAt = stored.lastSyncAt;
    next.managedProfileId = stored.managedProfileId;
    next.subscribe = stored.cachedSubscribe;
    _setState(std::move(next));
    co_await _disableProxy();
    co_return flow;
}

} // namespace marigold
