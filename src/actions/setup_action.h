#pragma once

#include "common/file_ext.h"
#include "common/lifetime.h"
#include "core/final_config.h"
#include "models/app_state.h"
#include "models/settings_props.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class CoreController;
class ScheduledCall;
class StateContainer;
CoreController &coreController();

// Starts and stops the proxy and hands the profile to the core. Requests may
// overlap (Start pressed twice, a sync during a start, a sign-out during the
// administrator prompt): every start, stop and disable begins a new
// generation of the action's lifetime, and each stage ends without effect
// once the generation it began with has passed. A stage also ends once the action itself is gone (with its
// container) while it waited.
class SetupAction {
public:
    struct StatusOptions {
        bool allowAdminRequest = true;
        // Switches system proxy, TUN and VPN on once the profile is known to be valid.
        bool enableProxyModes = false;
        // The start-up's own start (or one on a core the restart just brought up).
        bool isInit = false;
    };

    struct ApplyOptions {
        bool allowAdminRequest = true;
        // Sends the configuration even when it equals the one the core has.
        bool force = false;
        // Runs once the core accepted the configuration, before the apply ends.
        std::function<QCoro::Task<void>()> preloadInvoke;
        // No loading flag.
        bool silence = false;
    };

    static constexpr std::chrono::milliseconds kRefreshInterval = std::chrono::seconds(1);
    // While nothing is drawn only the tray's speed text reads the refresh.
    static constexpr std::chrono::milliseconds kIdleRefreshInterval = std::chrono::seconds(5);

    explicit SetupAction(StateContainer &container, CoreController &controller = coreController());
    ~SetupAction();
    SetupAction(const SetupAction &) = delete;
    SetupAction &operator=(const SetupAction &) = delete;

    QCoro::Task<void> updateStatus(bool isStart, StatusOptions options);
    QCoro::Task<void> updateStatus(bool isStart) { return updateStatus(isStart, StatusOptions{}); }
    // Builds the configuration of the current profile and hands it to the
    // core. Any error switches every proxy mode off and reaches the caller.
    QCoro::Task<void> applyProfile(ApplyOptions options);
    QCoro::Task<void> applyProfile() { return applyProfile(ApplyOptions{}); }
    // Stops the proxy and switches every proxy mode and the automatic start off.
    QCoro::Task<void> disableProxy();
    // Stops the proxy; the proxy modes keep their settings.
    QCoro::Task<void> handleStop();
    // Throws ProfileConfigException when there is no current profile or its
    // file is missing, empty or refused by the core.
    QCoro::Task<void> validateLocalProfile();
    // The same, switching the proxy off before the error goes on.
    QCoro::Task<void> checkLocalProfile();
    // A quiet, unforced apply 600 ms after the last call.
    void applyProfileDebounce();
    // Sends the update parameters to the running core 600 ms after the last call.
    void updateConfigDebounce(bool allowAdminRequest);
    // After a change of the current profile: fresh delays, logs and
    // connections, and the new profile applied.
    void fullSetup();
    // The start-up's decision: start again when the proxy ran or starts by
    // itself, else only apply the profile.
    QCoro::Task<void> initStatus();
    [[nodiscard]] bool isStart() const;
    // Nothing is sent here: the core follows the changed update parameters.
    void changeMode(Mode mode);
    void tryCheckIp();

    // The final configuration of the setup state's profile; two empty texts
    // without a profile.
    [[nodiscard]] QCoro::Task<RealProfile> getProfile(PatchVozidConfig config, SetupState state);

    // Milliseconds since the epoch of the first start of the current run; none while stopped.
    [[nodiscard]] std::optional<qint64> startTime() const { return _startTime; }
    // Digest of the configuration the core last accepted.
    [[nodiscard]] const std::optional<QString> &lastSetupResult() const { return _lastSetupResult; }
    // The start-up decision (initStatus) is still to be made.
    [[nodiscard]] bool initStatusPending() const { return _initStatusPending; }

private:
    // Everything a final configuration is built from. Equal inputs build the
    // same configuration, so an unforced apply of them needs no build at all.
    struct BuildInputs {
        PatchVozidConfig patch;
        SetupState state;
        RouteMode routeMode = RouteMode::config;
        bool appendSystemDns = false;
        bool overrideDns = false;
        FileStamp profileFile;
        bool operator==(const BuildInputs &) const = default;
    };
    struct Building {
        BuildInputs inputs;
        LifeGuard life;
        quint64 serial = 0;
    };
    struct BuildScope;
    [[nodiscard]] BuildInputs _buildInputs(const PatchVozidConfig &patch, const SetupState &state) const;
    [[nodiscard]] bool _alreadyBuilt(const BuildInputs &inputs) const;

    QCoro::Task<void> _startPass(StatusOptions options);
    QCoro::Task<void> _handleStart(LifeGuard life);
    QCoro::Task<void> _setupConfig(ApplyOptions options, std::function<QCoro::Task<void>()> afterSetup);
    // Fresh groups and providers from the core that just took a configuration.
    QCoro::Task<void> _afterSetup();
    // Whether TUN is really used; none ends the calling pass without effect.
    QCoro::Task<std::optional<bool>> _requestAdmin(bool wanted, bool allowAdminRequest, bool restartWithStart);
    QCoro::Task<void> _updateConfig(bool allowAdminRequest);
    QCoro::Task<void> _pushUpdate(LifeGuard life, bool allowAdminRequest);
    // Runs the step; a failure switches every proxy mode off and goes on to the caller.
    QCoro::Task<void> _disableOnFailure(QCoro::Task<void> step);
    [[nodiscard]] SetupParams _setupParams();
    [[nodiscard]] bool _isLoggedIn();
    void _refresh();
    void _startRefresh();
    void _stopRefresh();
    void _proxyModes(bool on);
    void _resetTraffic();

    StateContainer &_container;
    CoreController &_controller;
    bool _pendingProxyModes = false;
    std::optional<qint64> _startTime;
    std::optional<QString> _lastSetupResult;
    // The inputs of the configuration the core last accepted, and of the build under way.
    std::optional<BuildInputs> _appliedInputs;
    std::optional<Building> _building;
    quint64 _buildSerial = 0;
    bool _initStatusPending = true;
    std::shared_ptr<ScheduledCall> _refreshTimer;
    QMetaObject::Connection _renderWatch;
    // Checked across every await: the action and the container's cells may be
    // gone when a stage resumes. Its generation is the setup version.
    Lifetime _life;
};

inline const QString kSetupActionProvider = QStringLiteral("setupActionProvider");
// The container's one setup action.
SetupAction &setupAction(StateContainer &container);

} // namespace marigold
