// Database::restore of 100,000 rules with one link each, beside the same rows
// written from the same records through the bare SQLite C API in one
// transaction. Also the opening of a first-version file of 100,000 one-line
// rules, each with a global link: the upgrade that splits every line into its
// columns, beside the same statements through the bare C API. Process CPU
// time counts the database's own thread. Prints the ratios.

#include "ratio_reporter.h"
#include "common/indexing.h"
#include "database/daos.h"
#include "database/schema.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <map>

using namespace marigold;

namespace {

constexpr int kRules = 100'000;

struct Fixture {
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    QStringList keys;

    Fixture()
    {
        keys = indexing().generateNKeysBetween(kRules);
        for (int i = 0; i < kRules; ++i) {
            Rule r;
            r.id = 1'700'000'000'000'000 + i;
            r.ruleAction = i % 2 ? RuleAction::DOMAIN_SUFFIX : RuleAction::IP_CIDR;
            r.content = QStringLiteral("host-%1.example.com").arg(i);
            r.ruleTarget = QStringLiteral("Proxy");
            r.noResolve = i % 3 == 0;
            rules.append(r);
            links.append(ProfileRuleLink{std::nullopt, r.id, std::nullopt, std::nullopt});
        }
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

void BM_DatabaseRestore(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<Database>([p = dir.filePath("database.sqlite")] { return p; });
        test::runTask(db->run([](SqlSession &) {})); // creates the schema
        state.ResumeTiming();
        test::runTask(db->restore({}, {}, f.rules, f.links, {}));
        state.PauseTiming();
        const qint64 rows = test::runTask(db->run([](SqlSession &s) {
            return s.select("SELECT (SELECT count(*) FROM rules) + (SELECT count(*) FROM profile_rule_mapping)")
                .first()
                .at(0)
                .toLongLong();
        }));
        if (rows != 2 * kRules)
            state.SkipWithError("the restore did not write every row");
        test::runTask(db->close());
        db.reset();
        state.ResumeTiming();
    }
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_BareSqlite(benchmark::State &state)
{
    const Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = nullptr;
        check(sqlite3_open(dir.filePath("database.sqlite").toUtf8().constData(), &db), db);
        for (const SchemaEntity &e : allSchemaEntities())
            check(sqlite3_exec(db, e.createStatement.toUtf8().constData(), nullptr, nullptr, nullptr), db);
        state.ResumeTiming();

        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *rule = nullptr;
        sqlite3_stmt *link = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO rules (id, rule_action, content, rule_target, no_resolve, src) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &rule, nullptr),
              db);
        check(sqlite3_prepare_v2(db, "INSERT INTO profile_rule_mapping (id, rule_id, \"order\") VALUES (?, ?, ?)", -1,
                                 &link, nullptr),
              db);
        // From the same records: their texts are encoded here, as the restore must.
        for (int i = 0; i < kRules; ++i) {
            const Rule &r = f.rules[i];
            const QByteArray action = enumName(r.ruleAction).toUtf8();
            const QByteArray content = r.content->toUtf8();
            const QByteArray target = r.ruleTarget->toUtf8();
            const QByteArray key = f.keys[i].toUtf8();
            const std::string linkId = std::to_string(r.id);
            sqlite3_bind_int64(rule, 1, r.id);
            sqlite3_bind_text(rule, 2, action.constData(), int(action.size()), SQLITE_STATIC);
            sqlite3_bind_text(rule, 3, content.constData(), int(content.size()), SQLITE_STATIC);
            sqlite3_bind_text(rule, 4, target.constData(), int(target.size()), SQLITE_STATIC);
            sqlite3_bind_int(rule, 5, r.noResolve);
            sqlite3_bind_int(rule, 6, r.src);
            check(sqlite3_step(rule), db);
            sqlite3_reset(rule);
            sqlite3_bind_text(link, 1, linkId.c_str(), int(linkId.size()), SQLITE_STATIC);
            sqlite3_bind_int64(link, 2, r.id);
            sqlite3_bind_text(link, 3, key.constData(), int(key.size()), SQLITE_STATIC);
            check(sqlite3_step(link), db);
            sqlite3_reset(link);
        }
        sqlite3_finalize(rule);
        sqlite3_finalize(link);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

        state.PauseTiming();
        sqlite3_stmt *count = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "SELECT (SELECT count(*) FROM rules) + (SELECT count(*) FROM profile_rule_mapping)",
                                 -1, &count, nullptr),
              db);
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int64(count, 0) != 2 * kRules)
            state.SkipWithError("the inserts did not write every row");
        sqlite3_finalize(count);
        sqlite3_close(db);
        state.ResumeTiming();
    }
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
    check(sqlite3_prepare_v2(db, "INSERT INTO profile_rule_mapping (id, rule_id, \"order\") VALUES (?, ?, 'a0')", -1,
                             &link, nullptr),
          db);
    for (int i = 0; i < kOldRules; ++i) {
        const qint64 id = 1'700'000'000'000'000 + i;
        const std::string line = i % 2 ? "DOMAIN-SUFFIX,host-" + std::to_string(i) + ".example.com,Proxy"
                                       : "IP-CIDR,10." + std::to_string(i % 250) + ".0.0/16,DIRECT,no-resolve";
        const std::string linkId = std::to_string(id);
        sqlite3_bind_int64(rule, 1, id);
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
    sqlite3_close(db);
}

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
        const qint64 converted = test::runTask(db->run([](SqlSession &s) {
            return s.select("SELECT count(*) FROM rules WHERE rule_action <> ''").first().at(0).toLongLong();
        }));
        if (converted != kOldRules)
            state.SkipWithError("the upgrade did not convert every rule");
        test::runTask(db->close());
        db.reset();
        state.ResumeTiming();
    }
}

// The floor of the upgrade: the same statements on the same file through the
// bare C API in one transaction, with the same line parsing and order keys.
void BM_BareUpgrade(benchmark::State &state)
{
    const auto prepare = [](sqlite3 *db, const char *sql) {
        sqlite3_stmt *statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
        return statement;
    };
    const auto exec = [](sqlite3 *db, const QString &sql) {
        check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db);
    };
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
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db);
        exec(db, QStringLiteral("BEGIN"));
        exec(db, proxyGroupsTable().createStatement());
        exec(db, iconRecordsTable().createStatement());

        // Links: read in their order, given fresh keys, written back.
        std::vector<std::pair<qint64, QString>> links;
        sqlite3_stmt *read = prepare(db, "SELECT rule_id, id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
        while (sqlite3_step(read) == SQLITE_ROW)
            links.emplace_back(sqlite3_column_int64(read, 0),
                               QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))));
        sqlite3_finalize(read);
        const QStringList keys = indexing().generateNKeysBetween(int(links.size()));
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
        std::vector<std::pair<qint64, QString>> old;
        read = prepare(db, "SELECT id, value FROM rules");
        while (sqlite3_step(read) == SQLITE_ROW)
            old.emplace_back(sqlite3_column_int64(read, 0),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1))));
        sqlite3_finalize(read);
        sqlite3_stmt *update = prepare(db, "UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                                           "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?");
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
        exec(db, QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
        exec(db, idxRuleTargetStatement());
        exec(db, QStringLiteral("PRAGMA user_version = %1").arg(Database::schemaVersion));
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
    }
}

BENCHMARK(BM_DatabaseRestore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SchemaUpgrade)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BareUpgrade)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Database::restore / bare SQLite", "BM_DatabaseRestore/process_time/real_time",
                        "BM_BareSqlite/process_time/real_time", 1.3);
    reporter.printRatio("schema upgrade / bare SQLite", "BM_SchemaUpgrade/process_time/real_time",
                        "BM_BareUpgrade/process_time/real_time", 1.3);
    benchmark::Shutdown();
    return 0;
}
