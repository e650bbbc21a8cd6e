#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;

namespace marigold {

// One result row: the value of each column under the key the statement gave it.
class SqlRow {
public:
    SqlRow(std::shared_ptr<const QStringList> keys, QVariantList values)
        : _keys(std::move(keys)), _values(std::move(values))
    {
    }
    [[nodiscard]] bool contains(const QString &key) const { return _keys->contains(key); }
    // Throws RowReadError when the row has no such column.
    [[nodiscard]] const QVariant &value(const QString &key) const;
    [[nodiscard]] const QVariant &at(qsizetype index) const { return _values.at(index); }
    [[nodiscard]] const QStringList &keys() const { return *_keys; }

private:
    std::shared_ptr<const QStringList> _keys;
    QVariantList _values;
};

// The connection as seen from the database thread. Every value is bound, never
// spliced into the statement text; prepared statements are cached by their text.
// Tables written inside a transaction are reported once it commits, and not at
// all when it rolls back.
class SqlSession {
public:
    struct ExecResult {
        qint64 rowsAffected = 0;
        qint64 lastInsertId = 0;
    };

    SqlSession();
    ~SqlSession();
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;

    void open(const QString &path);
    void close();
    [[nodiscard]] bool isOpen() const;

    // A statement still running when `deadline` passes is stopped and fails
    // with SqlError, and so does every later one: for files from elsewhere,
    // whose content could keep a query busy without end. Set before or after
    // opening.
    void setDeadline(QDeadlineTimer deadline);

    ExecResult execute(const QString &sql, const QVariantList &binds = {});
    // Writes of many rows go to SQLite directly, since for thousands of rows
    // QtSql's binding costs more than SQLite's write. A statement with
    // `placeholder(i)`s is prepared once and kept until the session closes;
    // values are bound as QtSql binds them, so rows read back the same.
    class Direct;
    [[nodiscard]] Direct *direct(const QString &sql);
    // Binds the i-th placeholder.
    void bindDirect(Direct *statement, int i, const QVariant &value);
    // Runs the statement with what is bound; checks that every placeholder is.
    void stepDirect(Direct *statement, int bound);
    // All three for one row: values[i] for the i-th placeholder.
    void writeRow(const QString &sql, const QVariant *values, qsizetype count);
    // ":v0", ":v1", ... for i below `maxPlaceholders`.
    static constexpr int maxPlaceholders = 1024;
    [[nodiscard]] static const QString &placeholder(int i);
    [[nodiscard]] QList<SqlRow> select(const QString &sql, const QVariantList &binds = {});
    // Runs `sql` and calls fn(query) for each result row, without copying the rows.
    void forEach(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &fn);

    // Runs fn inside one transaction (joining an open one): commit on return,
    // roll back and rethrow on an exception.
    template<typename F>
    auto transaction(F &&fn) -> decltype(fn())
    {
        if (_depth > 0) {
            ++_depth;
            struct Leave { int &d; ~Leave() { --d; } } leave{_depth};
            return fn();
        }
        begin();
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                commit();
            } else {
                auto result = fn();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    [[nodiscard]] bool inTransaction() const { return _depth > 0; }

    // Records a write to `table`; reported after the enclosing commit (at once
    // outside a transaction).
    void noteWrite(const QString &table);
    void setCommitListener(std::function<void(const QSet<QString> &)> listener) { _listener = std::move(listener); }
    // Writes that happen while muted are never reported (the opening's own work).
    void setMuted(bool muted) { _muted = muted; }

private:
    QSqlQuery &prepared(const QString &sql);
    ExecResult run(QSqlQuery &query, const QString &sql);
    void begin();
    void commit();
    void rollback();
    void flushWrites();
    void applyDeadline();

    struct Connection;

    QString _name;
    std::unique_ptr<Connection> _connection;
    int _depth = 0;
    bool _muted = false;
    QSet<QString> _written;
    std::function<void(const QSet<QString> &)> _listener;
};

} // namespace marigold
