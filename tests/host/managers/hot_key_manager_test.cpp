// Keeping the global hot keys equal to the stored bindings, and the key labels.

#include "common/common_print.h"
#include "common/completer.h"
#include "common/log_level.h"
#include "managers/hot_key_manager.h"
#include "platform/hot_key_service.h"
#include "platform/physical_keys.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include "support/run_task.h"
#include "support/sample_records.h"

#include <gtest/gtest.h>

using namespace marigold;
using namespace Qt::StringLiterals;
using test::hotKeyBinding;

namespace {

// Records registrations; refuses the usages it is told to; can hold every
// unregistration open so that updates overlap.
class FakeHotKeys final : public HotKeyService {
public:
    [[nodiscard]] bool available() const override { return true; }

    // The hot key and its handler are taken by value, so they stay valid for as long as the
    // coroutine runs. A refusal is thrown inside the coroutine and therefore reaches whoever
    // awaits the task, not the plain call.
    QCoro::Task<void> registerHotKey(HotKey hotKey, std::function<void()> onKeyDown) override
    {
        EXPECT_FALSE(inUnregister) << "a registration overlapped an unregistration";
        // Counts attempts, so a refused key is included.
        ++registrations;
        if (refused.contains(hotKey.usage))
            throw HotKeyError(u"held by another program"_s);
        active.append({std::move(hotKey), std::move(onKeyDown)});
        co_return;
    }

    // The flag stays set while the coroutine is held, which is how an overlapping registration or
    // a second update is caught. The active keys go only after the wait, so the old ones still
    // answer while an unregistration is open.
    QCoro::Task<void> unregisterAll() override
    {
        EXPECT_FALSE(inUnregister) << "two updates ran at once";
        inUnregister = true;
        ++unregistrations;
        if (hold) {
            Completer<void> wait;
            // The list keeps a copy of the completer being awaited; completing that copy from the
            // test resumes this coroutine.
            waits.append(wait);
            co_await wait;
        }
        active.clear();
        inUnregister = false;
    }

    void press(quint32 usage)
    {
        for (const auto &[key, handler] : active) {
            if (key.usage == usage)
                handler();
        }
    }
    // Usages come in the order of registration, so tests can compare order as well as content.
    [[nodiscard]] QList<quint32> usages() const
    {
        QList<quint32> out;
        for (const auto &entry : active)
            out.append(entry.first.usage);
        return out;
    }
    [[nodiscard]] QStringList ids() const
    {
        QStringList out;
        for (const auto &entry : active)
            out.append(entry.first.identifier);
        return out;
    }

    // Keys registered since the last unregistration, each with its handler.
    QList<std::pair<HotKey, std::function<void()>>> active;
    // Usages that registerHotKey turns down; set before the manager is built if its first update
    // is to meet them.
    QList<quint32> refused;
    // While true, each unregistration adds an entry to waits and stops there until a test
    // completes it.
    bool hold = false;
    bool inUnregister = false;
    QList<Completer<void>> waits;
    int registrations = 0;
    int unregistrations = 0;
};

class HotKeyManagerTest : public ::testing::Test {
protected:
    StateContainer container;
    FakeHotKeys service;
    QList<HotAction> ran;

    // Builds the manager and waits for its first update, so a test starts with the stored bindings
    // in place. Tests that hold the service build the manager themselves, because this wait could
    // not end while an unregistration is open.
    std::unique_ptr<HotKeyManager> make()
    {
        auto manager = std::make_unique<HotKeyManager>(
            container, service, HotKeyManager::Actions{[this](HotAction a) { ran.append(a); }, {}});
        settle(*manager);
        return manager;
    }
    static void settle(HotKeyManager &manager)
    {
        EXPECT_TRUE(test::waitUntil([&] { return !manager.isUpdating(); }));
    }
    void setBindings(QList<HotKeyAction> bindings) { container.set(hotKeyActionsProvider, std::move(bindings)); }
};

TEST_F(HotKeyManagerTest, StoredBindingsAreRegisteredAtStartAndRunTheirAction)
{
    // Seeded before the manager exists, so the bindings are picked up by its first update and not
    // as a change.
    container.seed(hotKeyActionsProvider,
                   QList<HotKeyAction>{hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt}),
                                       hotKeyBinding(HotAction::tun, physical_key::f1,
                                               {KeyboardModifier::meta, KeyboardModifier::shift})});
    auto manager = make();
    EXPECT_EQ(service.usages(), (QList<quint32>{physical_key::keyA, physical_key::f1}));
    EXPECT_EQ(service.active[1].first.modifiers,
              (QList<KeyboardModifier>{KeyboardModifier::meta, KeyboardModifier::shift}));
    service.press(physical_key::f1);
    service.press(physical_key::keyA);
    // The order is that of the presses, F1 before A, and the reverse of the registration, so each
    // handler is shown to carry its own action.
    EXPECT_EQ(ran, (QList<HotAction>{HotAction::tun, HotAction::start}));
}

// Of the three bindings, the first lacks a modifier and the second a key; only the third has both
// and reaches the service.
TEST_F(HotKeyManagerTest, BindingsWithoutKeyOrModifierAreNotRegistered)
{
    container.seed(hotKeyActionsProvider,
                   QList<HotKeyAction>{hotKeyBinding(HotAction::start, physical_key::keyA, {}),
                                       hotKeyBinding(HotAction::view, std::nullopt, {KeyboardModifier::control}),
                                       hotKeyBinding(HotAction::mode, physical_key::keyZ, {KeyboardModifier::control})});
    auto manager = make();
    EXPECT_EQ(service.usages(), QList<quint32>{physical_key::keyZ});
    service.press(physical_key::keyA);
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(HotKeyManagerTest, OneChangeReRegistersAllWithNewIds)
{
    const auto a = hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt});
    const auto b = hotKeyBinding(HotAction::view, physical_key::keyW, {KeyboardModifier::alt});
    container.seed(hotKeyActionsProvider, QList<HotKeyAction>{a, b});
    auto manager = make();
    const QStringList before = service.ids();
    ASSERT_EQ(before.size(), 2);

    setBindings({a, hotKeyBinding(HotAction::view, physical_key::keyZ, {KeyboardModifier::alt})});
    settle(*manager);
    EXPECT_EQ(service.usages(), (QList<quint32>{physical_key::keyA, physical_key::keyZ}));
    // Binding a did not change, yet it gets a new id too: an update clears the whole set and
    // registers it afresh instead of working out a difference.
    for (const QString &id : service.ids())
        EXPECT_FALSE(before.contains(id));
    // One unregistration for the start and one for the change.
    EXPECT_EQ(service.unregistrations, 2);

    // An equal list (a new list object, same bindings) changes nothing.
    setBindings({a, hotKeyBinding(HotAction::view, physical_key::keyZ, {KeyboardModifier::alt})});
    settle(*manager);
    EXPECT_EQ(service.unregistrations, 2);
}

TEST_F(HotKeyManagerTest, ARefusedRegistrationIsLoggedAndTheOthersStay)
{
    QStringList lines;
    // The lambda writes to a local list, and the printer is shared by the whole program, so it is
    // detached as soon as the update has ended.
    commonPrint().attach([&](LogLevel, const QString &payload, const QDateTime &) { lines.append(payload); });
    service.refused = {physical_key::keyA};
    container.seed(hotKeyActionsProvider,
                   QList<HotKeyAction>{hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt}),
                                       hotKeyBinding(HotAction::proxy, physical_key::keyW, {KeyboardModifier::alt})});
    auto manager = make();
    commonPrint().detach();
    // The refused key came first in the list, so the loop has to go on after the error for the
    // second one to be registered.
    EXPECT_EQ(service.usages(), QList<quint32>{physical_key::keyW});
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(u"hot key start not registered"_s) && l.contains(u"held by another program"_s);
    })) << lines.join(u'\n').toStdString();
}

TEST_F(HotKeyManagerTest, UpdatesRunOneAtATimeAndTheNewestListWins)
{
    service.hold = true;
    auto manager = std::make_unique<HotKeyManager>(container, service, HotKeyManager::Actions{});
    // The constructor has already started the first update, without a turn of the event loop, and
    // it now hangs in the held unregistration.
    ASSERT_EQ(service.waits.size(), 1);
    setBindings({hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt})});
    setBindings({hotKeyBinding(HotAction::start, physical_key::keyW, {KeyboardModifier::alt})});
    setBindings({hotKeyBinding(HotAction::start, physical_key::keyZ, {KeyboardModifier::alt})});
    // Still the first update: the changes wait for it.
    EXPECT_EQ(service.waits.size(), 1);
    service.waits[0].complete();
    // Letting the first update go starts exactly one more, which takes the list as it stands by
    // then. The lists with A and W are passed over.
    ASSERT_TRUE(test::waitUntil([&] { return service.waits.size() == 2; }));
    service.waits[1].complete();
    settle(*manager);
    // The first (empty) list, then only the newest one.
    EXPECT_EQ(service.unregistrations, 2);
    EXPECT_EQ(service.usages(), QList<quint32>{physical_key::keyZ});
}

TEST_F(HotKeyManagerTest, ManagerGoneWhileAnUpdateWaitsIsHarmless)
{
    service.hold = true;
    container.seed(hotKeyActionsProvider,
                   QList<HotKeyAction>{hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt})});
    auto manager = std::make_unique<HotKeyManager>(container, service, HotKeyManager::Actions{});
    // The manager goes while its first update is still held. When the wait is completed, the fake
    // finishes its own part, but the stored binding with A must not be registered for a manager
    // that no longer exists.
    manager.reset();
    service.waits[0].complete();
    EXPECT_TRUE(service.active.isEmpty());
}

TEST(KeyLabelTest, KnownKeysHaveShortNamesAndOthersAreUnknown)
{
    // Pairs of usage and expected label. The Unknown entries cover keys that exist but have no
    // short name, such as numpad1 next to the labelled digit1, and the value 0.
    const std::pair<quint32, QString> cases[] = {
        {physical_key::keyA, u"A"_s},
        {physical_key::keyZ, u"Z"_s},
        {physical_key::digit1, u"1"_s},
        {physical_key::digit0, u"0"_s},
        {physical_key::quote, u"\""_s},
        {0x00070035, u"`"_s},
        {0x00070031, u"\\"_s},
        {physical_key::f1, u"F1"_s},
        {0x00070045, u"F12"_s},
        {0x0007004f, u"\u2192"_s},
        {0x00070052, u"\u2191"_s},
        {0x000700e4, u"CTRL"_s},
        {physical_key::metaLeft, u"\u2318"_s},
        {physical_key::fn, u"FN"_s},
        {0x0007002c, u"SPACE"_s},
        {physical_key::numpad1, u"Unknown"_s},
        {0x00070046, u"Unknown"_s}, // print screen
        {0x00070054, u"Unknown"_s}, // keypad divide
        {0, u"Unknown"_s},
    };
    for (const auto &[usage, label] : cases)
        EXPECT_EQ(keyLabel(usage), label) << std::hex << usage;
}

// Keeps two lookups in step: a key that gets a label must also have a symbol under X11, with fn as
// the one exception.
TEST(KeyLabelTest, EveryLabelledKeyButFnHasAnX11Symbol)
{
    int labelled = 0;
    QList<quint32> usages;
    // Tries each low value both plain and with 0x00070000 added, 512 usages in all; 0x45, for
    // example, also gives 0x00070045, the key labelled F12.
    for (quint32 usage = 0; usage < 0x100; ++usage)
        usages << usage << (0x00070000 | usage);
    for (quint32 usage : usages) {
        if (keyLabel(usage) == u"Unknown"_s)
            continue;
        ++labelled;
        if (usage != physical_key::fn)
            EXPECT_NE(x11KeySym(usage), 0ul) << std::hex << usage;
    }
    // The fixed count keeps the loop from passing without a check if keyLabel answered Unknown
    // throughout. It includes fn and has to follow when a label is added or taken away.
    EXPECT_EQ(labelled, 83);
    EXPECT_EQ(x11KeySym(physical_key::numpad1), 0ul);
}

TEST(X11HotKeyTest, WithoutAnXServerItIsUnavailableAndSaysSoOnce)
{
    QStringList lines;
    // Attached before the service is built, so a line logged by its constructor would be counted
    // as well.
    commonPrint().attach([&](LogLevel, const QString &payload, const QDateTime &) { lines.append(payload); });
    // A display number at which no X server is expected, so the outcome does not depend on the
    // desktop the test runs on.
    X11HotKeyService service(u":9999"_s);
    EXPECT_FALSE(service.available());
    HotKey key{u"id"_s, physical_key::keyA, {KeyboardModifier::alt}};
    test::runTask(service.registerHotKey(key, [] {}));
    test::runTask(service.registerHotKey(key, [] {}));
    test::runTask(service.unregisterAll());
    commonPrint().detach();
    // Two registrations and one unregistration were asked for, yet the message appears once.
    EXPECT_EQ(lines.filter(u"Global hot keys unavailable: no X server"_s).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(service.registeredCount(), 0u);
}

} // namespace
