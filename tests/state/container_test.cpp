/*
 * Fixes the rules of the state container: when watchers are told, how derived cells track what
 * they read, and how long family cells live. Providers describe cells, and the container makes and
 * holds the values. A watch lasts until its subscription is cancelled or its owner is deleted.
 * Most tests count calls or collect values, so a notice too many fails as surely as a missing one.
 */
#include "state/container.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace marigold;

namespace {
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point &) const = default;
};
} // namespace

TEST(Cells, EqualityDecidesNotification)
{
    StateContainer c;
    const auto point = valueProvider<Point>("point");
    const auto names = valueProvider<QStringList>("names", QStringList{"a"});
    const auto ratio = valueProvider<double>("ratio", 1.0);
    int pointCalls = 0, namesCalls = 0, ratioCalls = 0;
    auto s1 = c.watch(point, [&](const Point &, const Point &) { ++pointCalls; });
    auto s2 = c.watch(names, [&](const QStringList &, const QStringList &) { ++namesCalls; });
    auto s3 = c.watch(ratio, [&](const double &, const double &) { ++ratioCalls; });

    c.update(point, [](Point p) { return p; }); // an equal copy
    c.set(point, Point{1, 2});
    EXPECT_EQ(pointCalls, 1);

    const QStringList held = c.read(names);
    c.set(names, held);                 // the very same list
    c.set(names, QStringList{"a"});     // equal elements, new list
    // Lists are compared by identity, not by elements: the copy that shares its data is silent,
    // while a new list with equal elements counts as a change.
    EXPECT_EQ(namesCalls, 1);

    c.set(ratio, 1.0);
    c.set(ratio, std::nan(""));
    c.set(ratio, std::nan(""));
    // Setting 1.0 again is silent, but NaN differs even from itself, so both NaN writes are told:
    // two calls.
    EXPECT_EQ(ratioCalls, 2);
}

TEST(Cells, WatchersSeePreviousAndNextAndSurviveFailures)
{
    StateContainer c;
    const auto n = valueProvider<int>("n", 3);
    QList<std::pair<int, int>> seen;
    // Registered first, so its exception comes before the other watchers are told. They must still
    // hear of the change, and set() must not throw.
    auto bad = c.watch(n, [](const int &, const int &) { throw std::runtime_error("boom"); });
    // Declared ahead of the watcher that cancels it and assigned afterwards, so it sits later in
    // the list that is being walked.
    Subscription removedLater;
    auto good = c.watch(n, [&](const int &prev, const int &next) {
        seen.append({prev, next});
        removedLater.cancel(); // changing the watcher list while being told
    });
    removedLater = c.watch(n, [&](const int &, const int &) {});
    c.set(n, 4);
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{3, 4}}));
    good.cancel();
    c.set(n, 5);
    EXPECT_EQ(seen.size(), 1);

    QObject *owner = new QObject;
    int ownerCalls = 0;
    // Tied to the owner instead of a subscription: 6 is counted, and 7, set after the delete, is
    // not.
    c.watchWith<int>(owner, n, [&](const int &, const int &) { ++ownerCalls; });
    c.set(n, 6);
    delete owner;
    c.set(n, 7);
    EXPECT_EQ(ownerCalls, 1);
}

TEST(Cells, DerivedCellsFollowWhatTheyRead)
{
    StateContainer c;
    const auto a = valueProvider<int>("a", 1);
    const auto b = valueProvider<int>("b", 10);
    const auto useB = valueProvider<bool>("useB", false);
    int computes = 0;
    const auto sum = derivedProvider<int>("sum", [&](StateContainer &s) {
        ++computes;
        return s.read(a) + (s.read(useB) ? s.read(b) : 0);
    });
    QList<int> seen;
    auto w = c.watch(sum, [&](const int &, const int &next) { seen.append(next); });
    EXPECT_EQ(c.read(sum), 1);
    c.set(b, 20); // not read yet: no recompute
    EXPECT_EQ(computes, 1);
    c.set(useB, true);
    c.set(b, 30);
    c.set(a, 1); // no change
    // Turning useB on gives 1 + 20 = 21, and from then on b is followed, so 30 gives 31. Writing
    // the same 1 to a adds nothing.
    EXPECT_EQ(seen, (QList<int>{21, 31}));
}

TEST(Cells, FamiliesShareAndDropWhenUnwatched)
{
    StateContainer c;
    int made = 0;
    const Family<int, int> family("counter", [&](const int &arg, QString name) {
        // The argument is copied into the factory because it arrives as a reference, while the
        // counter is shared with the test.
        return valueProvider<int>(std::move(name), std::function<int()>([&made, arg] { ++made; return arg * 10; }), false);
    }, [](const int &arg) { return QString::number(arg); });

    auto w1 = c.watch(family(1), [](const int &, const int &) {});
    auto w2 = c.watch(family(1), [](const int &, const int &) {});
    // Both calls give the name "counter(1)" and so share one cell, made once.
    EXPECT_EQ(made, 1);
    c.set(family(1), 99);
    EXPECT_EQ(c.read(family(1)), 99);
    EXPECT_TRUE(c.contains("counter(1)"));
    w1.cancel();
    w2.cancel();
    // The cell is dropped from the event loop, not inside cancel(), so events must run before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.contains("counter(1)"));
    EXPECT_EQ(c.read(family(1)), 10); // made again from its own value
    EXPECT_EQ(made, 2);
}

TEST(Cells, SeedsReplaceTheStartValueAndActionsLiveOnce)
{
    StateContainer c;
    const auto n = valueProvider<int>("n", 1);
    // Seeded before the first read, so the provider's own 1 is never seen.
    c.seed(n, 5);
    EXPECT_EQ(c.read(n), 5);

    struct Counter {
        explicit Counter(StateContainer &) {}
        int count = 0;
    };
    c.action<Counter>("counterAction").count = 3;
    // The second lookup by the same name returns the same object, so the 3 is still there.
    EXPECT_EQ(c.action<Counter>("counterAction").count, 3);
}
