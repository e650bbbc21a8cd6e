#include "database/selectable.h"

namespace marigold {

QueryWatch::QueryWatch(Database *db, QSet<QString> tables, std::function<void(LifeGuard)> run)
    : _db(db), _tables(std::move(tables)), _refresh(std::move(run))
{
    connect(db, &Database::tablesUpdated, this, &QueryWatch::_onTablesUpdated);
    refresh();
}

void QueryWatch::refresh()
{
    _refresh(_life.guard());
    // The run has given its job by now (a task runs until its first wait).
    _lastRun = _db->lastJob();
}

void QueryWatch::_onTablesUpdated(const QSet<QString> &tables)
{
    if (_tables.intersects(tables))
        refresh();
}

} // namespace marigold
