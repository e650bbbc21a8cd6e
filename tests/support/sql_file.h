#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace marigold::test {

// Direct access to a database file from the test thread, to build fixtures and
// to look at what the application wrote. Opened per call, so it never holds
// the file while the application's connection works on it.
class SqlFile {
public:
    explicit SqlFile(QString path) : _path(std::move(path)) {}

    [[nodiscard]] const QString &path() const { return _path; }

    // Runs each statement; fails the test on an error.
    void exec(const QStringList &statements) const
    {
        withConnection([&](QSqlDatabase &db) {
            for (const QString &sql : statements) {
                QSqlQuery q(db);
                EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            }
        });
    }

    // Every row of a query, its columns rendered as text ("NULL" for null), joined by "|".
    [[nodiscard]] QStringList rows(const QString &sql) const
    {
        QStringList out;
        withConnection([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i)
                    cells.append(q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                out.append(cells.join(QLatin1Char('|')));
            }
        });
        return out;
    }

    [[nodiscard]] int userVersion() const { return rows(QStringLiteral("PRAGMA user_version")).value(0).toInt(); }
    // The stored definitions, in creation order (SQLite's own automatic indexes left out).
    [[nodiscard]] QStringList schema() const
    {
        return rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    }
    [[nodiscard]] QStringList objectNames() const
    {
        return rows(QStringLiteral("SELECT name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    }

private:
    template<typename F>
    void withConnection(F &&fn) const
    {
        const QString name = QStringLiteral("test-inspect");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(_path);
            EXPECT_TRUE(db.open());
            fn(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString _path;
};

} // namespace marigold::test
