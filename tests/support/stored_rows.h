#pragma once

#include "database/database.h"
#include "database/sql_session.h"
#include "support/run_task.h"

#include <QStringList>

namespace marigold::test {

// Every row of a query, read through the application's own connection: columns
// as text ("NULL" for null) joined by "|".
inline QStringList storedRows(Database &db, const QString &sql)
{
    return runTask(db.run([sql](SqlSession &s) {
        QStringList out;
        for (const SqlRow &row : s.select(sql)) {
            QStringList cells;
            for (qsizetype i = 0; i < row.keys().size(); ++i)
                cells.append(row.at(i).isNull() ? QStringLiteral("NULL") : row.at(i).toString());
            out.append(cells.join('|'));
        }
        return out;
    }));
}

} // namespace marigold::test
