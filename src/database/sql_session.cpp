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

#include <sqlite3.h>

namespace marigold {

namespace {

std::atomic<int> sessionCounter{0};

QString describeSqlError(const QString &sql, const QSqlError &error)
{
    return QStringLiteral("%1 (%2)").arg(error.text(), sql);
}

// No statement ever runs on the interface thread.
void assertWorkerThread()
{
    Q_ASSERT(!QCoreApplication::instance() || !onUiThread());
}

// SQLite calls this every few hundred steps of a statement; non-zero stops it.
int stopPastDeadline(void *deadline)
{
    return static_cast<const QDeadlineTimer *>(deadline)->hasExpired() ? 1 : 0;
}

constexpr int kStepsBetweenDeadlineChecks = 1000;

} // namespace

const QVariant &SqlRow::value(const QString &key) const
{
    const qsizetype index = _keys->indexOf(key);
    if (index < 0)
        throw RowReadError(("No column " + key + " in the result").toStdString());
    return _values.at(index);
}

struct SqlSession::Connection {
    QSqlDatabase db;
    QHash<QString, QSqlQuery> statements;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
};

SqlSession::SqlSession()
    : _name(QStringLiteral("marigold-db-%1").arg(++sessionCounter)), _connection(std::make_unique<Connection>())
{
}

SqlSession::~SqlSession()
{
    close();
}

void SqlSession::open(const QString &path)
{
    assertWorkerThread();
    QDir().mkpath(QFileInfo(path).absolutePath());
    _connection->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
    _connection->db.setDatabaseName(path);
    if (!_connection->db.open()) {
        const QString message = _connection->db.lastError().text();
        _connection->db = QSqlDatabase();
        QSqlDatabase::removeDatabase(_name);
        throw SqlError(("Cannot open the database " + path + ": " + message).toStdString());
    }
    if (!_connection->deadline.isForever())
        applyDeadline();
}

void SqlSession::setDeadline(QDeadlineTimer deadline)
{
    _connection->deadline = deadline;
    if (isOpen())
        applyDeadline();
}

void SqlSession::applyDeadline()
{
    const QVariant handle = _connection->db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw SqlError("The database driver gives no SQLite handle");
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (_connection->deadline.isForever())
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
    else
        sqlite3_progress_handler(connection, kStepsBetweenDeadlineChecks, &stopPastDeadline, &_connection->deadline);
}

void SqlSession::close()
{
    if (!_connection->db.isValid())
        return;
    _connection->statements.clear();
    _connection->db.close();
    _connection->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
    _depth = 0;
    _written.clear();
}

bool SqlSession::isOpen() const
{
    return _connection->db.isValid() && _connection->db.isOpen();
}

QSqlQuery &SqlSession::prepared(const QString &sql)
{
    assertWorkerThread();
    if (!isOpen())
        throw SqlError("The database is closed");
    if (_connection->deadline.hasExpired())
        throw SqlError("The time for reading this database has run out");
    auto it = _connection->statements.find(sql);
    if (it != _connection->statements.end())
        return *it;
    QSqlQuery query(_connection->db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw SqlError(describeSqlError(sql, query.lastError()).toStdString());
    return *_connection->statements.insert(sql, query);
}

SqlSession::ExecResult SqlSession::execute(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &query = prepared(sql);
    for (qsizetype i = 0; i < binds.size(); ++i)
        query.bindValue(int(i), binds[i]);
    return run(query, sql);
}

const QString &SqlSession::placeholder(int i)
{
    static const QStringList names = [] {
        QStringList out;
        out.reserve(maxPlaceholders);
        for (int n = 0; n < maxPlaceholders; ++n)
            out.append(QStringLiteral(":v%1").arg(n));
        return out;
    }();
    return names.at(i);
}

SqlSession::ExecResult SqlSession::executeNamed(const QString &sql, const QVariant *values, qsizetype count)
{
    Q_ASSERT(count <= maxPlaceholders);
    QSqlQuery &query = prepared(sql);
    for (qsizetype i = 0; i < count; ++i)
        query.bindValue(placeholder(int(i)), values[i]);
    return run(query, sql);
}

SqlSession::ExecResult SqlSession::run(QSqlQuery &query, const QString &sql)
{
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        throw SqlError(describeSqlError(sql, error).toStdString());
    }
    ExecResult result;
    result.rowsAffected = query.numRowsAffected();
    result.lastInsertId = query.lastInsertId().toLongLong();
    query.finish();
    return result;
}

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
        query.finish();
        throw;
    }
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
        throw SqlError(("Cannot commit: " + message).toStdString());
    }
    _depth = 0;
    flushWrites();
}

void SqlSession::rollback()
{
    for (auto &query : _connection->statements)
        query.finish();
    _connection->db.rollback();
    _depth = 0;
    _written.clear();
}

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
    const QSet<QString> tables = std::exchange(_written, {});
    if (_listener)
        _listener(tables);
}

} // namespace marigold
