/*
 * Runs SQL over one SQLite connection, by two routes that each cache prepared statements by their
 * text. execute, forEach and select go through QSqlQuery; writeRow goes straight to the SQLite
 * handle of the same connection. open must come first, and close drops both caches before the
 * connection. A deadline, which may be set before opening, limits both routes. Tables named to
 * noteWrite gather during a transaction and reach the listener after the commit, or at once
 * outside a transaction.
 */
#include "database/sql_session.h"

#include "common/threads.h"
#include "database/sql_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>
#include <vector>

#include <sqlite3.h>

namespace marigold {

namespace {

// Numbers the connection names, which QSqlDatabase keeps in one process-wide registry: a second
// connection under the same name would replace the first.
std::atomic<int> sessionCounter{0};

QString describeSqlError(const QString &sql, const QSqlError &error)
{
    // Both texts go into one arg call, so a percent sign with a digit in the error text is not
    // taken for a marker.
    return QStringLiteral("%1 (%2)").arg(error.text(), sql);
}

// No statement ever runs on the interface thread.
void assertWorkerThread()
{
    // Without an application object there is no interface thread to compare with, so the check
    // passes.
    Q_ASSERT(!QCoreApplication::instance() || !onUiThread());
}

// SQLite calls this every few hundred steps of a statement; non-zero stops it.
int stopPastDeadline(void *deadline)
{
    return static_cast<const QDeadlineTimer *>(deadline)->hasExpired() ? 1 : 0;
}

// Counted in SQLite's virtual machine instructions. A lower number stops a statement sooner but
// reads the clock more often.
constexpr int kStepsBetweenDeadlineChecks = 1000;

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // The cast below is unchecked, so the type name is compared first. The handle still belongs to
    // the driver and is valid only while the connection is open.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw SqlError("The database driver gives no SQLite handle");
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Encoded here (faster than SQLite's own conversion) into `buffer`, which
// keeps the bytes until the statement has run.
int bindText(sqlite3_stmt *statement, int index, const QString &text, QByteArray &buffer)
{
    buffer = text.toUtf8();
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, hence the caller's
    // buffer. Bind indexes count from 1.
    return sqlite3_bind_text(statement, index, buffer.constData(), int(buffer.size()), SQLITE_STATIC);
}

// As QtSql's SQLite driver binds a value, so a row reads back the same
// whichever way it was written. `buffer` keeps texts and bytes until the step.
int bindValue(sqlite3_stmt *statement, int index, const QVariant &value, QByteArray &buffer)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // The assignment shares the bytes with the variant and keeps them alive should the variant
        // go away before the step.
        buffer = *static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, buffer.constData(), int(buffer.size()), SQLITE_STATIC);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QDateTime:
        return bindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs), buffer);
    case QMetaType::QTime:
        // SQLite has no time type, so times are stored as text; half past nine becomes
        // 09:30:00.000.
        return bindText(statement, index, value.toTime().toString(u"hh:mm:ss.zzz"), buffer);
    case QMetaType::QString:
        return bindText(statement, index, *static_cast<const QString *>(value.constData()), buffer);
    default:
        return bindText(statement, index, value.toString(), buffer);
    }
}

} // namespace

// Searches the column names in order, so the first of two equal names wins. The reference is valid
// as long as the row is.
const QVariant &SqlRow::value(const QString &key) const
{
    const qsizetype index = _keys->indexOf(key);
    if (index < 0)
        throw RowReadError(("No column " + key + " in the result").toStdString());
    return _values.at(index);
}


// A statement prepared on the SQLite handle, with the bind index of each
// `placeholder(i)` it holds.
class SqlSession::Direct {
public:
    // Kept for error messages.
    QString sql;
    sqlite3_stmt *statement = nullptr;
    std::vector<int> indexes;
    // The encoded texts of the bound values, one per placeholder.
    std::vector<QByteArray> texts;
    // Must run before the connection closes, as SQLite won't close one with unfinalized
    // statements. A null statement, left by a failed prepare, is allowed.
    ~Direct() { sqlite3_finalize(statement); }
};

struct SqlSession::Connection {
    QSqlDatabase db;
    sqlite3 *handle = nullptr;
    QHash<QString, QSqlQuery> statements;
    // Held by pointer so that a Direct stays in place when the hash grows; direct() hands out its
    // address.
    QHash<QString, std::shared_ptr<Direct>> direct;
    // SQLite holds the address of this member while a deadline is in force, so it must not move
    // while the connection is open.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
};

// Opens nothing, so a session may be created on another thread than the one that later calls open
// and uses it.
SqlSession::SqlSession()
    : _name(QStringLiteral("marigold-db-%1").arg(++sessionCounter)), _connection(std::make_unique<Connection>())
{
}

SqlSession::~SqlSession()
{
    // Does nothing if the session was closed before, as SqlExecutor does on the database thread.
    close();
}

void SqlSession::open(const QString &path)
{
    assertWorkerThread();
    // SQLite creates a missing file, but not the folder it is in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    _connection->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
    _connection->db.setDatabaseName(path);
    if (!_connection->db.open()) {
        const QString message = _connection->db.lastError().text();
        // Our copy has to go before removeDatabase, since Qt regards a connection that still has
        // copies as in use. The message was read first for the same reason.
        _connection->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(_name);
        throw SqlError(("Cannot open the database " + path + ": " + message).toStdString());
    }
    _connection->handle = sqliteHandle(_connection->db);
    // A deadline set before opening could only be stored; it takes effect here.
    if (!_connection->deadline.isForever())
        applyDeadline();
}

void SqlSession::setDeadline(QDeadlineTimer deadline)
{
    // Overwrites the object whose address SQLite may already have, so a running handler sees the
    // new time as well.
    _connection->deadline = deadline;
    if (isOpen())
        applyDeadline();
}


void SqlSession::applyDeadline()
{
    sqlite3 *connection = _connection->handle;
    // Passing zero and null removes the handler, which spares statements the callbacks when there
    // is no limit.
    if (_connection->deadline.isForever())
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    else
        sqlite3_progress_handler(connection, kStepsBetweenDeadlineChecks, &stopPastDeadline, &_connection->deadline);
}

void SqlSession::close()
{
    if (!_connection->db.isValid())
        return;
    // Statements go before the connection. The direct ones are unknown to Qt, so db.close() could
    // not finalize them.
    _connection->statements.clear();
    _connection->direct.clear();
    _connection->handle = nullptr;
    _connection->db.close();
    _connection->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
    // SQLite undoes a transaction left open at closing, so the tables noted in it are forgotten
    // without a report.
    _depth = 0;
    _written.clear();
}

bool SqlSession::isOpen() const
{
    return _connection->db.isValid() && _connection->db.isOpen();
}

// The cache key is the exact text, so pass values as binds; written into the SQL, each new value
// would add an entry. The reference points into the hash and may become invalid when another new
// statement is prepared.
QSqlQuery &SqlSession::prepared(const QString &sql)
{
    assertWorkerThread();
    if (!isOpen())
        throw SqlError("The database is closed");
    // The progress handler is called only after many steps, so a short statement could finish
    // without ever meeting it.
    if (_connection->deadline.hasExpired())
        throw SqlError("The time for reading this database has run out");
    auto it = _connection->statements.find(sql);
    if (it != _connection->statements.end())
        return *it;
    QSqlQuery query(_connection->db);
    // Spares the driver from keeping the rows already read.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SqlError(describeSqlError(sql, query.lastError()).toStdString());
    return *_connection->statements.insert(sql, query);
}

SqlSession::ExecResult SqlSession::execute(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &query = prepared(sql);
    // Binds go by position, from 0. The cached query keeps the values of its last run, so give one
    // for each placeholder.
    for (qsizetype i = 0; i < binds.size(); ++i)
        query.bindValue(int(i), binds[i]);
    return run(query, sql);
}

const QString &SqlSession::placeholder(int i)
{
    // Built once, on the first call, since these names are needed for every value of a multi-row
    // statement.
    static const QStringList names = [] {
        QStringList out;
        out.reserve(maxPlaceholders);
        for (int n = 0; n < maxPlaceholders; ++n)
            out.append(QStringLiteral(":v%1").arg(n));
        return out;
    }();
    return names.at(i);
}

// The statement must use the names from placeholder(); the plain ? marks of TableInfo::insertSql
// are refused below. The pointer is valid until close() empties the cache.
SqlSession::Direct *SqlSession::direct(const QString &sql)
{
    assertWorkerThread();
    if (!isOpen())
        throw SqlError("The database is closed");
    auto it = _connection->direct.constFind(sql);
    if (it != _connection->direct.constEnd())
        return it->get();
    auto prepared = std::make_shared<Direct>();
    prepared->sql = sql;
    sqlite3 *db = _connection->handle;
    const QByteArray text = sql.toUtf8();
    // The PERSISTENT flag tells SQLite that the statement will be kept and reused many times.
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &prepared->statement,
                           nullptr)
        != SQLITE_OK)
        throw SqlError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db)), sql).toStdString());
    const int parameters = sqlite3_bind_parameter_count(prepared->statement);
    for (int i = 0; i < parameters && i < maxPlaceholders; ++i) {
        const int index = sqlite3_bind_parameter_index(prepared->statement, placeholder(i).toUtf8().constData());
        if (index == 0)
            break;
        prepared->indexes.push_back(index);
    }
    // The search stops at the first missing name. With :v0 and :v2 SQLite counts 2 parameters but
    // only 1 is found, so the statement is refused. So is one with more than maxPlaceholders
    // parameters.
    if (int(prepared->indexes.size()) != parameters)
        throw SqlError(("Placeholders other than :v0, :v1, ... in " + sql).toStdString());
    prepared->texts.resize(prepared->indexes.size());
    return _connection->direct.insert(sql, std::move(prepared))->get();
}

void SqlSession::bindDirect(Direct *statement, int i, const QVariant &value)
{
    // i counts placeholders from 0; indexes translates it into SQLite's own bind index.
    if (i < 0 || size_t(i) >= statement->indexes.size()
        || bindValue(statement->statement, statement->indexes[size_t(i)], value, statement->texts[size_t(i)])
            != SQLITE_OK)
        throw SqlError(QStringLiteral("Cannot bind value %1: %2 (%3)")
                           .arg(i)
                           .arg(QString::fromUtf8(sqlite3_errmsg(_connection->handle)), statement->sql)
                           .toStdString());
}

void SqlSession::stepDirect(Direct *statement, int bound)
{
    sqlite3_stmt *prepared = statement->statement;
    // Bindings outlive a step. If 2 of 3 values were given, the third would still be the previous
    // row's, so the count has to match exactly.
    if (size_t(bound) != statement->indexes.size()) {
        sqlite3_clear_bindings(prepared);
        throw SqlError(QStringLiteral("%1 values for %2 placeholders (%3)")
                           .arg(bound)
                           .arg(statement->indexes.size())
                           .arg(statement->sql)
                           .toStdString());
    }
    // Needed here because direct() returns a cached statement without looking at the deadline.
    if (_connection->deadline.hasExpired()) {
        sqlite3_clear_bindings(prepared);
        throw SqlError("The time for reading this database has run out");
    }
    // One step completes a write. A statement with RETURNING answers SQLITE_ROW after making its
    // changes, and the returned row is ignored.
    const int rc = sqlite3_step(prepared);
    // Without the reset the statement would stay active, and SQLite would refuse new bindings for
    // the next row.
    sqlite3_reset(prepared);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        sqlite3_clear_bindings(prepared);
        throw SqlError(QStringLiteral("%1 (%2)")
                           .arg(QString::fromUtf8(sqlite3_errmsg(_connection->handle)), statement->sql)
                           .toStdString());
    }
}

// Values are taken in placeholder order: two rows of three columns from TableInfo::upsertRowsSql
// need a count of 6. The listener hears nothing of this write unless the caller also calls
// noteWrite.
void SqlSession::writeRow(const QString &sql, const QVariant *values, qsizetype count)
{
    Direct *statement = direct(sql);
    for (qsizetype i = 0; i < count; ++i)
        bindDirect(statement, int(i), values[i]);
    stepDirect(statement, int(count));
}

SqlSession::ExecResult SqlSession::run(QSqlQuery &query, const QString &sql)
{
    if (!query.exec()) {
        // Copied before finish(), which ends the query the error belongs to.
        const QSqlError error = query.lastError();
        query.finish();
        throw SqlError(describeSqlError(sql, error).toStdString());
    }
    ExecResult result;
    // Both figures must be read before finish(), because an inactive query no longer gives them.
    // The insert id is the connection's latest, so after an update it still tells of an earlier
    // insert.
    result.rowsAffected = query.numRowsAffected();
    result.lastInsertId = query.lastInsertId().toLongLong();
    query.finish();
    return result;
}

// Hands over rows one at a time without collecting them. fn may use the query only during its
// call, and may already have seen some rows when a later one fails.
void SqlSession::forEach(const QString &sql, const QVariantList &binds,
                         const std::function<void(const QSqlQuery &)> &fn)
{
    QSqlQuery &query = prepared(sql);
    for (qsizetype i = 0; i < binds.size(); ++i)
        query.bindValue(int(i), binds[i]);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw SqlError(describeSqlError(sql, error).toStdString());
    }
    try {
        while (query.next())
            fn(query);
    } catch (...) {
        // The query stays in the cache, so an exception from fn must not leave its cursor open.
        query.finish();
        throw;
    }
    // next() returns false both at the end and on an error, such as a statement stopped by the
    // deadline halfway, so only lastError tells a full result from a cut one.
    if (query.lastError().isValid()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw SqlError(describeSqlError(sql, error).toStdString());
    }
    query.finish();
}

QList<SqlRow> SqlSession::select(const QString &sql, const QVariantList &binds)
{
    QList<SqlRow> rows;
    std::shared_ptr<const QStringList> keys;
    forEach(sql, binds, [&](const QSqlQuery &query) {
        const QSqlRecord record = query.record();
        // The names are read once, from the first row, and shared by all rows. An empty result
        // never gets here and gives an empty list.
        if (!keys) {
            QStringList names;
            for (int i = 0; i < record.count(); ++i)
                names.append(record.fieldName(i));
            keys = std::make_shared<const QStringList>(std::move(names));
        }
        QVariantList values;
        values.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            values.append(query.value(i));
        rows.append(SqlRow(keys, std::move(values)));
    });
    return rows;
}

// Transactions don't nest: SQLite refuses a second begin, which then throws and leaves the depth
// as it was.
void SqlSession::begin()
{
    if (!isOpen())
        throw SqlError("The database is closed");
    if (!_connection->db.transaction())
        throw SqlError(("Cannot begin a transaction: " + _connection->db.lastError().text()).toStdString());
    _depth = 1;
}

void SqlSession::commit()
{
    // Statements still holding a read cursor would keep the commit from finishing.
    for (auto &query : _connection->statements)
        query.finish();
    if (!_connection->db.commit()) {
        const QString message = _connection->db.lastError().text();
        // The depth and the noted tables are kept on failure, so the caller can still roll back.
        throw SqlError(("Cannot commit: " + message).toStdString());
    }
    _depth = 0;
    // Reported only now, so whoever reruns a query on this signal reads the committed data.
    flushWrites();
}

void SqlSession::rollback()
{
    for (auto &query : _connection->statements)
        query.finish();
    _connection->db.rollback();
    _depth = 0;
    // Nothing written in the transaction remains, so there is no change to report.
    _written.clear();
}

// Call it after the write: outside a transaction the statement has already committed and the
// listener is told at once. Within one, three writes to the same table give a single entry. While
// muted, tables are dropped, not saved for later; SqlExecutor relies on this during creation and
// upgrade.
void SqlSession::noteWrite(const QString &table)
{
    if (_muted)
        return;
    _written.insert(table);
    if (_depth == 0)
        flushWrites();
}

void SqlSession::flushWrites()
{
    if (_written.isEmpty())
        return;
    // Emptied before the call, so a listener that leads to another write doesn't report these
    // tables twice.
    const QSet<QString> tables = std::exchange(_written, {});
    if (_listener)
        _listener(tables);
}

} // namespace marigold
