#include "database/selectable.h"

namespace marigold {

QueryWatch::QueryWatch(Database *db, QSet<QString> tables, std::function<void(QPointer<QueryWatch>)> refresh)
    : _tables(std::move(tables)), _refresh(std::move(refresh))
{
    connect(db, &Database::tablesUpdated, this, &QueryWatch::_onTablesUpdated);
    _refresh(QPointer<QueryWatch>(this));
}

void QueryWatch::_onTablesUpdated(const QSet<QString> &tables)
{
    if (_tables.intersects(tables))
        _refresh(QPointer<QueryWatch>(this));
}

} // namespace marigold
