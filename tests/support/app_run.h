#pragma once

#include "actions/startup_sequence.h"
#include "common/app_path.h"
#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/core_service.h"
#include "core/tandem_lib.h"
#include "database/database.h"
#include "platform/system_appearance.h"
#include "state/container.h"
#include "storage/preferences.h"
#include "support/fake_credential_store.h"
#include "support/fake_scheduler.h"

#include <memory>

namespace marigold::test {

// The desktop's look as a test sets it; reading it never waits.
class FixedAppearance final : public SystemAppearance {
public:
    std::optional<quint32> accent;
    std::optional<bool> dark;

    QCoro::Task<void> load() override { co_return; }
    [[nodiscard]] std::optional<quint32> accentColor() const override { return accent; }
    [[nodiscard]] std::optional<bool> prefersDark() const override { return dark; }
    [[nodiscard]] std::optional<double> textScaleFactor() const override { return std::nullopt; }
};

// One start of the application on the current home folder: its own
// preferences store, database and start-up sequence in place of the shared ones,
// the container on the given clock. A second run on the same home is a restart.
struct AppRun {
    explicit AppRun(FakeScheduler &clock, std::shared_ptr<CredentialStore> keychain = std::make_shared<FakeCredentialStore>())
        : preferences(appPath().sharedPreferencesPath(), std::move(keychain),
                      appPath().homeDirPath() + QStringLiteral("/.webdav_password"))
        , database([] { return appPath().databasePath(); })
    {
        startup.setTime(clock, [&clock] { return qint64(clock.now().count()); });
    }

    Preferences preferences;
    Database database;
    StartupSequence startup;
    ServiceOverride<Preferences> usePreferences{preferences};
    ServiceOverride<Database> useDatabase{database};
    ServiceOverride<StartupSequence> useStartup{startup};
};

// The real stand-in core behind the shared controller, on a socket of its own.
struct AppCore {
    explicit AppCore(TandemLib &lib);
    ~AppCore();

    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    std::optional<ServiceOverride<CoreService>> useService;
    std::optional<ServiceOverride<CoreController>> useController;
};

} // namespace marigold::test
