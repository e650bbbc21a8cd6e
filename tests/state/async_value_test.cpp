/*
 * Checks how loadInto() takes a cell through loading to data or error, and which of two
 * overlapping loads wins. The cell's watcher records each status, while completers let a test
 * choose the order in which loads finish. A value once loaded stays readable through a later load
 * and its failure.
 */
#include "state/async_value.h"
#include "state/container.h"

#include "common/completer.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace marigold;

namespace {
// The completer is copied into the coroutine, and completing the test's own copy still wakes it,
// so copies share one state.
QCoro::Task<int> awaitValue(Completer<int> c)
{
    co_return co_await c;
}
} // namespace

TEST(AsyncCells, LoadingDataAndErrorKeepingTheLastValue)
{
    StateContainer c;
    const auto numbers = valueProvider<AsyncValue<int>>("numbers");
    auto &cell = c.cell(numbers);
    QList<AsyncValue<int>::Status> seen;
    auto w = cell.watch([&](const auto &, const auto &next) { seen.append(next.status); });

    test::runTask(loadInto(&cell, []() -> QCoro::Task<int> { co_return 7; }()));
    EXPECT_EQ(cell.get().status, AsyncValue<int>::Status::data);
    EXPECT_EQ(cell.get().value, 7);

    test::runTask(loadInto(&cell, []() -> QCoro::Task<int> {
        throw std::runtime_error("disk gone");
        co_return 0;
    }()));
    EXPECT_TRUE(cell.get().hasError());
    EXPECT_EQ(cell.get().error, "disk gone");
    // The 7 of the first load is still there beside the error.
    EXPECT_EQ(cell.get().value, 7);
    using S = AsyncValue<int>::Status;
    EXPECT_EQ(seen, (QList<S>{S::loading, S::data, S::loading, S::error}));
}

TEST(AsyncCells, AnOvertakenLoadIsDropped)
{
    StateContainer c;
    const auto numbers = valueProvider<AsyncValue<int>>("numbers");
    auto &cell = c.cell(numbers);
    Completer<int> slow, fast;
    auto first = loadInto(&cell, awaitValue(slow));
    auto second = loadInto(&cell, awaitValue(fast));
    // The newer load finishes first with 2, and the older one then ends with 1, which must not
    // replace it.
    fast.complete(2);
    slow.complete(1);
    EXPECT_TRUE(test::waitUntil([&] { return cell.get().status == AsyncValue<int>::Status::data; }));
    // Lets a late result from the slow load arrive before the value is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell.get().value, 2);
}
