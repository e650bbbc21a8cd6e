// Database::restore of 1,000, 10,000 and 100,000 rules with one link each,
// beside the same rows written from the same records through the bare SQLite C
// API in one transaction, in time and in peak memory (each way in a run of its
// own). Also the opening of a first-version file of 100,000 one-line
// rules, each with a global link: the upgrade that splits every line into its
// columns, beside the same statements through the bare C API. Process CPU
// time counts the database's own thread. Prints the ratios.

#include "ratio_reporter.h"
#include "common/indexing.h"
#include "database/daos.h"
#include "database/schema.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

#include <map>

using namespace marigold;

namespace {

// The records both ways of restoring write, built ahead so that making them is never timed.
struct Fixture {
    QList<Rule> rules;
    QList<ProfileRuleLink> links;

    explicit Fixture(int count)
    {
        // Kinds alternate and every third rule has noResolve: rule 0 is IP_CIDR with it, rule 1
        // DOMAIN_SUFFIX without, rule 3 DOMAIN_SUFFIX with it.
        for (int i = 0; i < count; ++i) {
            Rule r;
            // Unique ids, too large for 32 bits, which is why the bare code binds them with the
            // int64 call.
            r.id = 1'700'000'000'000'000 + i;
            r.ruleAction = i % 2 ? RuleAction::DOMAIN_SUFFIX : RuleAction::IP_CIDR;
            r.content = QStringLiteral("host-%1.example.com").arg(i);
            r.ruleTarget = QStringLiteral("Proxy");
            r.noResolve = i % 3 == 0;
            rules.append(r);
            // Only the rule id is set. The bare way writes the same link with that id, as decimal
            // text, for its key.
            links.append(ProfileRuleLink{std::nullopt, r.id, std::nullopt, std::nullopt});
        }
    }
};

// Builds each size once and keeps it until exit, as the library may call a benchmark function
// several times while it settles the iteration count. The reference stays valid when other sizes
// are added, because each fixture has its own heap allocation. There is no lock around the map's
// lookup and insertion, so call it from one thread.
const Fixture &fixture(int count)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture> &f = made[count];
    if (!f)
        f = std::make_unique<Fixture>(count);
    return *f;
}

// These must match the Arg values of the two restore benchmarks, since main builds the result
// names from them.
constexpr int kSizes[] = {1'000, 10'000, 100'000};

// One restore into a fresh file; gives the rows written.
qint64 restoreOnce(const Fixture &f, const std::function<void()> &pause, const std::function<void()> &resume)
{
    // Declared before the database so that it is destroyed after it: the folder is removed only
    // once nothing uses the file.
    QTemporaryDir dir;
    auto db = std::make_unique<Database>([p = dir.filePath("database.sqlite")] { return p; });
    test::runTask(db->run([](SqlSession &) {})); // creates the schema
    // Callers come in with the clock stopped. It runs from here to pause() and so covers the
    // restore alone, without the opening, the schema or the count.
    resume();
    test::runTask(db->restore({}, {}, f.rules, f.links, {}));
    pause();
    // One row with one column, the sum of both tables: 1,000 rules with their links give 2,000.
    const qint64 rows = test::runTask(db->run([](SqlSession &s) {
        return s.select("SELECT (SELECT count(*) FROM rules) + (SELECT count(*) FROM profile_rule_mapping)")
            .first()
            .at(0)
            .toLongLong();
    }));
    test::runTask(db->close());
    return rows;
}

// The clock is stopped around the whole call, and restoreOnce starts and stops it again inside.
// The calls must stay paired in that order, or set-up would be timed or the restore missed.
void BM_DatabaseRestore(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Fixture &f = fixture(count);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 rows = restoreOnce(f, [&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); });
        if (rows != 2 * count)
            state.SkipWithError("the restore did not write every row");
        state.ResumeTiming();
    }
}

// Accepts the two codes that mean success here: OK from exec and prepare, DONE from stepping a
// statement that returns no rows. Reading loops compare with SQLITE_ROW themselves, because this
// would throw on it.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The same rows through the bare C API in one transaction; gives the rows written.
qint64 bareOnce(const Fixture &f, const std::function<void()> &pause, const std::function<void()> &resume)
{
    const int count = int(f.rules.size());
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    check(sqlite3_open(dir.filePath("database.sqlite").toUtf8().constData(), &db), db);
    // Uses the app's own table definitions, so both ways fill the same schema, and runs before the
    // clock starts as in restoreOnce.
    for (const SchemaEntity &e : allSchemaEntities())
        check(sqlite3_exec(db, e.createStatement.toUtf8().constData(), nullptr, nullptr, nullptr), db);
    resume();

    // Without an explicit transaction SQLite would commit every insert by itself, and the time
    // would be mostly commits.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *rule = nullptr;
    sqlite3_stmt *link = nullptr;
    // Compiled once and run again for every row with new values.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO rules (id, rule_action, content, rule_target, no_resolve, src) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             -1, &rule, nullptr),
          db);
    // The column name is quoted because ORDER is an SQL keyword. Columns left out take their
    // defaults.
    check(sqlite3_prepare_v2(db, "INSERT INTO profile_rule_mapping (id, rule_id, \"order\") VALUES (?, ?, ?)", -1,
                             &link, nullptr),
          db);
    // From the same records: their texts are encoded and their order keys made
    // here, as the restore must.
    const QStringList keys = indexing().generateNKeysBetween(count);
    for (int i = 0; i < count; ++i) {
        const Rule &r = f.rules[i];
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so these
        // buffers must live until the step that reads them. They last to the end of the pass, and
        // the next pass binds every parameter anew before stepping.
        const QByteArray action = enumName(r.ruleAction).toUtf8();
        // Content and target are optionals read without a test; Fixture sets both on every rule.
        const QByteArray content = r.content->toUtf8();
        const QByteArray target = r.ruleTarget->toUtf8();
        const QByteArray key = keys[i].toUtf8();
        const std::string linkId = std::to_string(r.id);
        sqlite3_bind_int64(rule, 1, r.id);
        sqlite3_bind_text(rule, 2, action.constData(), int(action.size()), SQLITE_STATIC);
        sqlite3_bind_text(rule, 3, content.constData(), int(content.size()), SQLITE_STATIC);
        sqlite3_bind_text(rule, 4, target.constData(), int(target.size()), SQLITE_STATIC);
        sqlite3_bind_int(rule, 5, r.noResolve);
        sqlite3_bind_int(rule, 6, r.src);
        check(sqlite3_step(rule), db);
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(rule);
        sqlite3_bind_text(link, 1, linkId.c_str(), int(linkId.size()), SQLITE_STATIC);
        sqlite3_bind_int64(link, 2, r.id);
        sqlite3_bind_text(link, 3, key.constData(), int(key.size()), SQLITE_STATIC);
        check(sqlite3_step(link), db);
        sqlite3_reset(link);
    }
    // Statements are finalised before the connection closes, as sqlite3_close refuses while any is
    // left.
    sqlite3_finalize(rule);
    sqlite3_finalize(link);
    // The commit belongs to the timed part, since it is what makes the rows durable.
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    pause();
    sqlite3_stmt *countRows = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT (SELECT count(*) FROM rules) + (SELECT count(*) FROM profile_rule_mapping)",
                             -1, &countRows, nullptr),
          db);
    // A failed count gives -1, which can never equal the expected number of rows.
    const qint64 rows = sqlite3_step(countRows) == SQLITE_ROW ? sqlite3_column_int64(countRows, 0) : -1;
    sqlite3_finalize(countRows);
    sqlite3_close(db);
    return rows;
}

void BM_BareSqlite(benchmark::State &state)
{
    const int count = int(state.range(0));
    const Fixture &f = fixture(count);
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 rows = bareOnce(f, [&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); });
        if (rows != 2 * count)
            state.SkipWithError("the inserts did not write every row");
        state.ResumeTiming();
    }
}

// Peak resident memory (kB) of a run of this program that restores `count`
// rules one way and does nothing else.
long peakKb(const char *self, const char *way, int count)
{
    // A peak only rises during a process's life, so each way and size needs a new process. This
    // starts the same program with --peak, which main hands to runForPeak.
    QProcess child;
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--peak"), QString::fromLatin1(way), QString::number(count)});
    // Waits up to ten minutes. A child that fails to start or finish in time gives 0, as does
    // output that is no number, and main then prints no line for that size.
    if (!child.waitForFinished(600'000))
        return 0;
    return child.readAllStandardOutput().trimmed().toLong();
}

// Runs in the child. Any way other than "ours" takes the bare path, and the clock callbacks do
// nothing because only memory matters here.
int runForPeak(const QString &way, int count)
{
    const Fixture &f = fixture(count);
    const auto nothing = [] {};
    const qint64 rows = way == QStringLiteral("ours") ? restoreOnce(f, nothing, nothing) : bareOnce(f, nothing, nothing);
    if (rows != 2 * count)
        return 1;
    // The high-water mark of this program's own memory (getrusage's would
    // carry the forking parent's over the exec).
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    // A line such as "VmHWM:   123456 kB" loses its six-character label, is trimmed and split at
    // the space, and prints 123456 for peakKb to read.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%ld\n", line.mid(6).trimmed().split(' ').value(0).toLong());
    return 0;
}

constexpr int kOldRules = 100'000;

// A file of the first schema version, written through the C API.
void writeVersionOneFile(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    const QStringList schema{
        profilesTable().createStatement(),
        scriptsTable().createStatement(),
        QStringLiteral("CREATE TABLE rules (id INTEGER NOT NULL, value TEXT NULL, PRIMARY KEY (id))"),
        profileRuleLinksTable().createStatement(),
        QStringLiteral("PRAGMA user_version = 1"),
    };
    for (const QString &statement : schema)
        check(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *rule = nullptr;
    sqlite3_stmt *link = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO rules VALUES (?, ?)", -1, &rule, nullptr), db);
    // Every link gets the same order key, so the upgrade's sort has to fall back on the id.
    check(sqlite3_prepare_v2(db, "INSERT INTO profile_rule_mapping (id, rule_id, \"order\") VALUES (?, ?, 'a0')", -1,
                             &link, nullptr),
          db);
    for (int i = 0; i < kOldRules; ++i) {
        const qint64 id = 1'700'000'000'000'000 + i;
        const std::string line = i % 2 ? "DOMAIN-SUFFIX,host-" + std::to_string(i) + ".example.com,Proxy"
                                       : "IP-CIDR,10." + std::to_string(i % 250) + ".0.0/16,DIRECT,no-resolve";
        const std::string linkId = std::to_string(id);
        sqlite3_bind_int64(rule, 1, id);
        // SQLite copies the text here, and the length of -1 makes it read up to the terminating
        // zero.
        sqlite3_bind_text(rule, 2, line.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(rule), db);
        sqlite3_reset(rule);
        sqlite3_bind_text(link, 1, linkId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(link, 2, id);
        check(sqlite3_step(link), db);
        sqlite3_reset(link);
    }
    sqlite3_finalize(rule);
    sqlite3_finalize(link);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    // The file is closed before the caller opens it again for the upgrade.
    sqlite3_close(db);
}

// Every pass needs a newly written old file, since the upgrade changes it for good. Writing it and
// checking the result happen with the clock stopped.
void BM_SchemaUpgrade(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("database.sqlite");
        writeVersionOneFile(path);
        auto db = std::make_unique<Database>([path] { return path; });
        state.ResumeTiming();
        test::runTask(db->run([](SqlSession &) {}), std::chrono::minutes(10)); // opens the file, which upgrades it
        state.PauseTiming();
        // In the floor's version of the upgrade, rule_action starts as an empty string, so
        // counting the non-empty ones finds the rules that were really split.
        const qint64 converted = test::runTask(db->run([](SqlSession &s) {
            return s.select("SELECT count(*) FROM rules WHERE rule_action <> ''").first().at(0).toLongLong();
        }));
        if (converted != kOldRules)
            state.SkipWithError("the upgrade did not convert every rule");
        test::runTask(db->close());
        // Destroyed while the clock is stopped; left to the end of the scope, it would be timed.
        db.reset();
        state.ResumeTiming();
    }
}

// The floor of the upgrade: the same statements on the same file through the
// bare C API in one transaction, with the same line parsing and order keys.
void BM_BareUpgrade(benchmark::State &state)
{
    // The caller owns the returned statement and must finalise it.
    const auto prepare = [](sqlite3 *db, const char *sql) {
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
        return statement;
    };
    const auto exec = [](sqlite3 *db, const QString &sql) {
        check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db);
    };
    // A missing value is bound as NULL, not as an empty string. The text has to be copied, because
    // the UTF-8 buffer is gone when this returns.
    const auto bindText = [](sqlite3_stmt *statement, int index, const std::optional<QString> &text) {
        if (!text) {
            sqlite3_bind_null(statement, index);
            return;
        }
        const QByteArray utf8 = text->toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("database.sqlite");
        writeVersionOneFile(path);
        state.ResumeTiming();
        // Opening is timed here because the other side's measured call opens its file too.
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db);
        // Schema changes are transactional in SQLite, so the tables, the rows and the version
        // number all take effect together at the commit.
        exec(db, QStringLiteral("BEGIN"));
        exec(db, proxyGroupsTable().createStatement());
        exec(db, iconRecordsTable().createStatement());

        // Links: read in their order, given fresh keys, written back.
        std::vector<std::pair<qint64, QString>> links;
        // With equal scenes and order keys the id decides, descending: the link of rule
        // 1700000000099999 comes first. All rows are read into memory before any is written, so
        // the query never runs over a table being changed.
        sqlite3_stmt *read = prepare(db, "SELECT rule_id, id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
        while (sqlite3_step(read) == SQLITE_ROW)
            links.emplace_back(sqlite3_column_int64(read, 0),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))));
        sqlite3_finalize(read);
        // One key per link, matched by position, so the sorted order above decides which link gets
        // which key.
        const QStringList keys = indexing().generateNKeysBetween(int(links.size()));
        // A link whose id is already in the table is updated in place instead of failing on the
        // duplicate.
        sqlite3_stmt *link = prepare(db, "INSERT INTO profile_rule_mapping (id, rule_id, \"order\") VALUES (?, ?, ?) "
                                         "ON CONFLICT(id) DO UPDATE SET rule_id = excluded.rule_id, \"order\" = excluded.\"order\"");
        for (std::size_t i = 0; i < links.size(); ++i) {
            bindText(link, 1, ProfileRuleLink{std::nullopt, links[i].first, std::nullopt, std::nullopt}.key());
            sqlite3_bind_int64(link, 2, links[i].first);
            bindText(link, 3, keys[qsizetype(i)]);
            check(sqlite3_step(link), db);
            sqlite3_reset(link);
        }
        sqlite3_finalize(link);

        // Rules: the new columns, every line split into them, the old column gone.
        for (const char *statement : {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT ''",
                                      "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
                                      "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
                                      "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
                                      "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
            exec(db, QString::fromLatin1(statement));
        // The old lines are collected while the value column still exists and before the updates
        // touch the table.
        std::vector<std::pair<qint64, QString>> old;
        read = prepare(db, "SELECT id, value FROM rules");
        while (sqlite3_step(read) == SQLITE_ROW)
            old.emplace_back(sqlite3_column_int64(read, 0),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))));
        sqlite3_finalize(read);
        // SQLite adds a NOT NULL column to a filled table only if it has a default, so every row
        // already holds placeholders that this statement replaces.
        sqlite3_stmt *update = prepare(db, "UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                                           "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?");
        // The id is passed to the parser and also selects the row to update, as parameter 8.
        for (const auto &[id, line] : old) {
            const Rule rule = Rule::parse(line, id);
            bindText(update, 1, enumName(rule.ruleAction));
            bindText(update, 2, rule.content);
            bindText(update, 3, rule.ruleTarget);
            bindText(update, 4, rule.ruleProvider);
            bindText(update, 5, rule.subRule);
            sqlite3_bind_int(update, 6, rule.noResolve);
            sqlite3_bind_int(update, 7, rule.src);
            sqlite3_bind_int64(update, 8, id);
            check(sqlite3_step(update), db);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        // Only now may the old column go, as the lines in it have all been split.
        exec(db, QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
        exec(db, idxRuleTargetStatement());
        exec(db, QStringLiteral("PRAGMA user_version = %1").arg(Database::schemaVersion));
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
    }
}

// The argument becomes part of the name, as in BM_DatabaseRestore/1000/process_time/real_time,
// which main uses to find the result.
BENCHMARK(BM_DatabaseRestore)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BareSqlite)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SchemaUpgrade)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BareUpgrade)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Tested before the benchmark library sees the arguments, so a child started by peakKb does
    // its one restore and exits without running any benchmark.
    if (argc == 4 && std::string(argv[1]) == "--peak")
        return runForPeak(QString::fromLatin1(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int count : kSizes) {
        const std::string label = "Database::restore / bare SQLite, " + std::to_string(count) + " rules";
        reporter.printRatio(label.c_str(), "BM_DatabaseRestore/" + std::to_string(count) + "/process_time/real_time",
                            "BM_BareSqlite/" + std::to_string(count) + "/process_time/real_time", 1.3);
    }
    // The children run one after another, after the benchmarks, so they do not disturb the
    // timings.
    for (const int count : kSizes) {
        const long ours = peakKb(argv[0], "ours", count);
        const long bare = peakKb(argv[0], "bare", count);
        // Guards the division and skips sizes without both figures. The values are in kB, hence
        // the division by 1024 for MB.
        if (ours > 0 && bare > 0)
            std::printf("peak memory, %d rules: restore %.1f MB, bare SQLite %.1f MB, ratio %.2f (goal: at most 1.5)\n",
                        count, ours / 1024.0, bare / 1024.0, double(ours) / double(bare));
    }
    reporter.printRatio("schema upgrade / bare SQLite", "BM_SchemaUpgrade/process_time/real_time",
                        "BM_BareUpgrade/process_time/real_time", 1.3);
    benchmark::Shutdown();
    return 0;
}
