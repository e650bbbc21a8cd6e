/*
 * Checks how CoreEventManager hands core events to its listeners: in order, after sendEvent has
 * returned, and undisturbed by malformed data or by listeners that change the list. NamedListener
 * writes its callbacks as strings into a list shared by the listeners of a test, so one comparison
 * shows both who was called and in which order. Because delivery comes later, the tests wait for
 * the expected entries before they compare. Error lines printed meanwhile are gathered in a second
 * list, which shows how many events were dropped.
 */
#include "core/core_event_manager.h"

#include "common/common_print.h"
#include "models/enums.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>

using namespace marigold;
using marigold::test::waitUntil;

namespace {

// Records what it gets under its name; may run a side effect on a loaded event.
class NamedListener : public CoreEventListener {
public:
    NamedListener(QString name, QStringList &seen) : _name(std::move(name)), _seen(seen) {}

    void onLog(const Log &log) override { _seen.append(_name + ":log:" + log.payload); }
    // A value of 12.7 in the JSON shows up here as 12; a missing value is written as -1.
    void onDelay(const Delay &delay) override { _seen.append(_name + ":delay:" + QString::number(delay.value.value_or(-1))); }
    void onLoaded(const QString &provider) override
    {
        _seen.append(_name + ":loaded:" + provider);
        if (sideEffect)
            sideEffect();
    }
    void onCrash(const QString &message) override { _seen.append(_name + ":crash:" + message); }

    std::function<void()> sideEffect;

private:
    QString _name;
    QStringList &_seen;
};

CoreEvent event(CoreEventType type, Json data)
{
    return CoreEvent{type, std::move(data)};
}

class CoreEventManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        commonPrint().attach([this](LogLevel level, const QString &payload, const QDateTime &) {
            if (level == LogLevel::error)
                errors.append(payload);
        });
    }
    // The callback captures this fixture, so it has to be detached before the fixture is
    // destroyed.
    void TearDown() override { commonPrint().detach(); }

    CoreEventManager manager;
    QStringList seen;
    QStringList errors;
};

TEST_F(CoreEventManagerTest, DeliversInOrderOneHopLater)
{
    NamedListener a(QStringLiteral("a"), seen);
    NamedListener b(QStringLiteral("b"), seen);
    manager.addListener(&a);
    manager.addListener(&b);
    manager.addListener(&a); // once only

    manager.sendEvent(event(CoreEventType::loaded, "p"));
    manager.sendEvent(event(CoreEventType::log, Json::parse(R"({"LogLevel":"warning","Payload":"w"})")));
    manager.sendEvent(event(CoreEventType::delay, Json::parse(R"({"name":"n","url":"u","value":12.7})")));
    manager.sendEvent(event(CoreEventType::crash, "core done"));
    EXPECT_TRUE(seen.isEmpty());
    // Four events for two listeners give eight entries; registering a twice adds none.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 8; }));
    EXPECT_EQ(seen, QStringList({"a:loaded:p", "b:loaded:p", "a:log:w", "b:log:w", "a:delay:12", "b:delay:12",
                                 "a:crash:core done", "b:crash:core done"}));
}

TEST_F(CoreEventManagerTest, AnEventOfTheWrongShapeIsDroppedAndLaterOnesArrive)
{
    NamedListener a(QStringLiteral("a"), seen);
    manager.addListener(&a);
    manager.sendEvent(event(CoreEventType::log, "not an object"));
    manager.sendEvent(event(CoreEventType::delay, Json::parse(R"({"url":"u"})")));
    // The loaded event needs a string, so the number 42 is dropped too and leaves the third error
    // line.
    manager.sendEvent(event(CoreEventType::loaded, 42));
    manager.sendEvent(event(CoreEventType::loaded, "p"));
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{"a:loaded:p"});
    EXPECT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Dropped a core log event")));
}

TEST_F(CoreEventManagerTest, ListenersMayChangeTheListWhileAnEventIsDelivered)
{
    NamedListener a(QStringLiteral("a"), seen);
    NamedListener b(QStringLiteral("b"), seen);
    NamedListener c(QStringLiteral("c"), seen);
    // Lives on the heap so that the side effect can destroy it in mid-delivery; calling it after
    // that would touch freed memory.
    auto late = std::make_unique<NamedListener>(QStringLiteral("late"), seen);
    manager.addListener(&a);
    manager.addListener(&b);
    manager.addListener(late.get());
    // a removes itself and `late` (which then goes away) and adds c: `late`
    // is not called, c only from the next event on.
    a.sideEffect = [&] {
        manager.removeListener(&a);
        manager.removeListener(late.get());
        late.reset();
        manager.addListener(&c);
    };
    manager.sendEvent(event(CoreEventType::loaded, "1"));
    manager.sendEvent(event(CoreEventType::loaded, "2"));
    // Event 1 reaches a and b, event 2 reaches b and c, which makes four entries.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, QStringList({"a:loaded:1", "b:loaded:1", "b:loaded:2", "c:loaded:2"}));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
