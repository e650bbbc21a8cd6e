/*
 * Checks the cells that hold lists, and the classes that change them: logs, requests, traffic,
 * external providers, delays and the state of single screens. The bounded lists get their capacity
 * from seeds made out of an AppState, so tests about limits seed the container first. The changing
 * classes are built around a container and write to its cells, and Told counts how often a cell's
 * watchers hear of it. The export test also goes through the process-wide save picker and TMPDIR,
 * which it must put back.
 */
#include "platform/picker.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"

#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/told.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold;
using test::Told;

namespace {

// Runs each seed on the container. With the default state this leaves the lists empty but gives
// them their capacities, which a bare container lacks.
void seedRunTime(StateContainer &c, const AppState &state = {})
{
    for (const auto &seed : buildAppStateOverrides(state))
        seed(c);
}

// The number becomes the payload, so a test can tell which lines were dropped. The fixed time
// makes the exported text predictable.
Log line(int n)
{
    return Log{LogLevel::info, QString::number(n), QStringLiteral("2025-03-01 14:05:09")};
}

// Entries are told apart by name; count is the value that a test varies to make two entries of the
// same name unequal.
ExternalProvider provider(const QString &name, int count)
{
    ExternalProvider p;
    p.name = name;
    p.type = QStringLiteral("Proxy");
    p.count = count;
    return p;
}

} // namespace

TEST(ListCells, SeedsHandTheBoundedListsOver)
{
    AppState state;
    state.logs.add(line(1));
    StateContainer c;
    const auto seeds = buildAppStateOverrides(state);
    // The number of seeds is fixed here, so adding or removing a seeded cell means changing it
    // too.
    EXPECT_EQ(seeds.size(), 22);
    seedRunTime(c, state);
    // Equal contents would not show whether the list was copied, so this asks for shared storage.
    EXPECT_TRUE(c.read(logsProvider).isSharedWith(state.logs));
    EXPECT_EQ(c.read(logsProvider).capacity(), 1000);
    EXPECT_EQ(c.read(requestsProvider).capacity(), 1000);
    EXPECT_EQ(c.read(trafficsProvider).capacity(), 30);
    EXPECT_TRUE(c.read(groupsProvider).isEmpty());
    EXPECT_TRUE(c.read(delayDataSourceProvider).isEmpty());

    StateContainer unseeded; // no capacity limit without a seed
    EXPECT_EQ(unseeded.read(logsProvider).capacity(), 0);
}

TEST(ListCells, BoundedListsDropTheOldest)
{
    StateContainer c;
    seedRunTime(c);
    Told<FixedList<Log>> told(c, logsProvider);
    for (int i = 0; i < 1001; ++i)
        Logs(c).add(line(i));
    const auto &logs = c.read(logsProvider);
    ASSERT_EQ(logs.size(), 1000);
    EXPECT_EQ(logs[0].payload, "1");
    EXPECT_EQ(logs[999].payload, "1000");
    EXPECT_EQ(told.count, 1001);

    for (int i = 0; i < 1001; ++i) {
        TrackerInfo request;
        request.id = QString::number(i);
        Requests(c).addRequest(request);
    }
    EXPECT_EQ(c.read(requestsProvider).size(), 1000);
    EXPECT_EQ(c.read(requestsProvider)[0].id, "1");

    // A profile change replaces the lists by smaller ones; an empty list of
    // another capacity is a change too.
    c.set(logsProvider, FixedList<Log>(kProfileChangeCapacity));
    EXPECT_EQ(c.read(logsProvider).capacity(), 500);
    EXPECT_EQ(told.count, 1002);
}

TEST(ListCells, ClearedTrafficKeepsItsCapacity)
{
    StateContainer c;
    seedRunTime(c);
    Traffics traffics(c);
    // 35 entries into room for 30 drop those with up from 0 to 4, so the first one left has 5.
    for (int i = 0; i < 35; ++i)
        traffics.addTraffic(Traffic{double(i), 0});
    EXPECT_EQ(c.read(trafficsProvider).size(), 30);
    EXPECT_EQ(c.read(trafficsProvider)[0].up, 5);

    Told<FixedList<Traffic>> told(c, trafficsProvider);
    traffics.clear();
    EXPECT_TRUE(c.read(trafficsProvider).isEmpty());
    EXPECT_EQ(told.count, 1);
    traffics.clear(); // nothing left to clear
    EXPECT_EQ(told.count, 1);
    // Refilling with one entry too many shows that clearing kept the limit: a list without one
    // would grow to 31.
    for (int i = 0; i < 31; ++i)
        traffics.addTraffic(Traffic{double(i), 0});
    EXPECT_EQ(c.read(trafficsProvider).capacity(), 30);
    EXPECT_EQ(c.read(trafficsProvider).size(), 30);
}

TEST(ListCells, ProvidersChangeOnlyListedEntries)
{
    StateContainer c;
    const QList<ExternalProvider> synced{provider("a", 1), provider("b", 2)};
    // The list goes in as a by-value parameter, which the coroutine frame keeps for itself. A
    // capture would live in the lambda object and be gone once that object is.
    test::runTask(Providers(c).syncProviders([](QList<ExternalProvider> l) -> QCoro::Task<QList<ExternalProvider>> {
        co_return l;
    }(synced)));
    EXPECT_EQ(c.read(providersProvider), synced);

    Told<QList<ExternalProvider>> told(c, providersProvider);
    // setProvider replaces the entry with the same name and adds none, so an unknown name and a
    // null both leave the list as it is, without telling anybody.
    Providers(c).setProvider(provider("unknown", 9));
    Providers(c).setProvider(std::nullopt);
    EXPECT_EQ(told.count, 0);
    EXPECT_EQ(c.read(providersProvider), synced);

    Providers(c).setProvider(provider("b", 7));
    EXPECT_EQ(told.count, 1);
    EXPECT_EQ(c.read(providersProvider), (QList<ExternalProvider>{provider("a", 1), provider("b", 7)}));
}

TEST(ListCells, EqualDelaysTellNobody)
{
    StateContainer c;
    Told<DelayMap> told(c, delayDataSourceProvider);
    DelayDataSource delays(c);
    const QString url = QStringLiteral("https://www.gstatic.com/generate_204");
    struct Step {
        Delay delay;
        int told; // total after the step
    };
    const Step steps[] = {
        {{"HK", url, std::nullopt}, 0},  // absent reads as null: nothing to change
        {{"HK", url, 0}, 1},             // a test starts: a new URL gets its map
        {{"HK", url, 0}, 1},             // the same value again
        {{"HK", url, 87}, 2},            // the result
        {{"JP", url, 87}, 3},            // another node under the same URL
        {{"HK", "http://other", 87}, 4}, // another URL
        {{"HK", url, std::nullopt}, 5},  // null over a value is stored
        {{"HK", url, std::nullopt}, 5},
    };
    // The counts are running totals, so a step that must tell nobody repeats the total of the step
    // before it.
    for (const Step &step : steps) {
        delays.setDelay(step.delay);
        EXPECT_EQ(told.count, step.told) << step.delay.name.toStdString() << " " << step.delay.url.toStdString();
    }
    const DelayMap &map = c.read(delayDataSourceProvider);
    // value() gives null both for a key that is absent and for one stored as null, so only
    // contains() shows that the null was really stored.
    EXPECT_TRUE(map.value(url).contains("HK"));
    EXPECT_EQ(map.value(url).value("HK"), std::nullopt);
    EXPECT_EQ(map.value(url).value("JP"), 87);
    EXPECT_EQ(map.value("http://other").value("HK"), 87);
}

TEST(ListCells, ExportWritesTheLinesThroughTheSavePicker)
{
    test::TempHome home;
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // On Unix Qt takes the folder for temporary files from TMPDIR. Pointing it at a folder of this
    // test makes leftovers of an export visible.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Puts the process-wide state back in a destructor, so it also happens when an ASSERT leaves
    // the test early. The dialogs must go as well, since they refer to locals of this test. An
    // empty old value is treated as a variable that was not set.
    struct Restore {
        QByteArray value;
        ~Restore()
        {
            if (value.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", value);
            picker().setDialogs({}, {});
        }
    } restore{oldTmp};

    StateContainer c;
    seedRunTime(c);
    Logs(c).add(line(1));
    Logs(c).add(Log{LogLevel::warning, QStringLiteral("two"), QStringLiteral("2025-03-01 14:05:10")});

    const QString chosen = QDir(home.path()).filePath(QStringLiteral("out/app.log"));
    QString suggested;
    picker().setDialogs({}, [&](const QString &s) {
        suggested = s;
        return chosen;
    });
    EXPECT_TRUE(test::runTask(Logs(c).exportLogs()));
    EXPECT_EQ(QFileInfo(suggested).fileName(),
              QStringLiteral("MARIGOLD_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The lines are joined by a newline, with none after the last.
    EXPECT_EQ(saved.readAll(),
              QByteArray("Log(logLevel: LogLevel.info, payload: 1, dateTime: 2025-03-01 14:05:09)\n"
                         "Log(logLevel: LogLevel.warning, payload: two, dateTime: 2025-03-01 14:05:10)"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());

    // An empty path from the dialog means that the user cancelled, which the export reports as
    // false.
    picker().setDialogs({}, [](const QString &) { return QString(); });
    EXPECT_FALSE(test::runTask(Logs(c).exportLogs()));
    EXPECT_TRUE(QDir(temp.path()).isEmpty()); // the cancelled export leaves nothing behind
}

TEST(ListCells, ScreenStateGoesWhenNoScreenWatches)
{
    StateContainer c;
    // The tag becomes part of the cell's name, so separate calls with the same tag reach the same
    // cell.
    const auto wifi = itemsProvider<QString>(QStringLiteral("wifi"));
    EXPECT_EQ(wifi.name, "itemsProvider(wifi)");
    EXPECT_EQ(queryProvider(QueryTag::access).name, "queryProvider(QueryTag.access)");
    {
        // This watch and the one on the query end at the closing brace below, which stands for
        // leaving the screen.
        auto screen = c.watch(wifi, [](auto &, auto &) {});
        c.update(wifi, [](QSet<QString> s) {
            s.insert(QStringLiteral("home"));
            return s;
        });
        c.set(queryProvider(QueryTag::access), QStringLiteral("chrome"));
        auto search = c.watch(queryProvider(QueryTag::access), [](auto &, auto &) {});
        c.set(itemProvider<qint64>(QStringLiteral("script")), std::optional<qint64>(3));
        EXPECT_EQ(c.read(wifi), QSet<QString>{QStringLiteral("home")});
    }
    // Cells without a watcher are removed from the event loop and not at the moment the watch
    // ends, so the loop must run before the check.
    QCoreApplication::processEvents(); // the screen closed: its cells go
    EXPECT_FALSE(c.contains(wifi.name));
    // Reading makes a new cell with its default value; the old contents do not come back.
    EXPECT_TRUE(c.read(wifi).isEmpty());
    EXPECT_EQ(c.read(queryProvider(QueryTag::access)), "");
    EXPECT_EQ(c.read(itemProvider<qint64>(QStringLiteral("script"))), std::nullopt);
}
