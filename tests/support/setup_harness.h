#pragma once

// The proxy setup around the real stand-in core: a temporary home with a
// database, the core service and controller, and a state container with (by
// default) a signed-in account whose managed profile is on disk.

#include "actions/guards.h"
#include "core/core_controller.h"
#include "core/core_service.h"
#include "core/tandem_lib.h"
#include "database/database.h"
#include "models/profile.h"
#include "state/container.h"
#include "support/fake_scheduler.h"
#include "support/scripted_dialog_host.h"
#include "support/temp_home.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace marigold {
class SetupAction;
class CoreAction;
}

namespace marigold::test {

// The run's guards, counting the guarded runs that ended.
class RecordingGuards : public Guards {
public:
    int finishedRuns = 0;

protected:
    QCoro::Task<bool> _guarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options) override;
};

// Counts the calls armed with one delay, on top of the test clock.
class CountingScheduler : public Scheduler {
public:
    CountingScheduler(FakeScheduler &clock, std::chrono::milliseconds counted) : _clock(clock), _counted(counted) {}
    std::shared_ptr<ScheduledCall> callLater(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        if (delay == _counted)
            ++armed;
        return _clock.callLater(delay, std::move(fn));
    }
    int armed = 0;

private:
    FakeScheduler &_clock;
    std::chrono::milliseconds _counted;
};

// A free TCP port on 127.0.0.1, and whether something accepts on one.
[[nodiscard]] quint16 freeTcpPort();
[[nodiscard]] bool acceptsConnections(quint16 port);

class SetupHarness {
public:
    static constexpr qint64 kProfileId = 7001;
    static constexpr qint64 kStartMs = 1'700'000'000'000;

    struct Options {
        // The container's timers on the test clock (else the event loop's).
        bool testClock = true;
        // Fault switches of the stand-in core (its JSON file), for its next start.
        QByteArray faults;
        // A signed-in account whose managed profile (kProfileId) is stored and
        // current; else no profile and no account state.
        bool signedIn = true;
        // The core service's waits (connect, reply, stop) on the test clock too.
        bool coreOnTestClock = false;
    };

    explicit SetupHarness(Options options);
    SetupHarness() : SetupHarness(Options{}) {}
    ~SetupHarness();
    SetupHarness(const SetupHarness &) = delete;
    SetupHarness &operator=(const SetupHarness &) = delete;

    // Starts and initialises the core; the status becomes connected.
    void connectCore();
    // Fault switches for the next start of the core.
    void setFaults(const QByteArray &faults);
    // A profile the core accepts, with one group; `marker` changes its text.
    static QByteArray profileText(const QString &marker = QStringLiteral("first"));
    void writeProfile(qint64 id, const QByteArray &text);
    // Makes the profile the stored, managed and current one.
    void useProfile(qint64 id);
    void signIn(bool signedIn);
    // Gives another container the start `container` had: the test clock, the
    // port, and (signed in) the account and its current profile.
    void prepare(StateContainer &target);
    [[nodiscard]] QByteArray configFile() const;
    [[nodiscard]] bool configFileExists() const;
    [[nodiscard]] int setupLines(qint64 id) const;

    SetupAction &setup();
    CoreAction &coreAction();
    template<typename T>
    T watched(const Provider<T> &provider)
    {
        _keep.push_back(container.watch(provider, [](const T &, const T &) {}));
        return container.read(provider);
    }

    TempHome home;
    FakeScheduler clock;
    Database db;
    ServiceOverride<Database> useDb{db};
    // What the user is told lands in dialogs.notices.
    ScriptedDialogHost dialogs;
    ServiceOverride<DialogHost> useDialogs{dialogs};
    RecordingGuards guarded;
    ServiceOverride<Guards> useGuards{guarded};
    TandemLib lib;
    CoreEventManager events;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<ServiceOverride<CoreController>> useController;
    StateContainer container;
    quint16 port = 0;
    QStringList logLines;

private:
    void _selectProfile(StateContainer &target, qint64 id);
    void _signIn(StateContainer &target, bool signedIn);

    bool _testClock = true;
    bool _signedIn = true;
    std::vector<Subscription> _keep;
};

} // namespace marigold::test
