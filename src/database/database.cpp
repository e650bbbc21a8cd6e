#include "database/database.h"

#include "database/migration.h"

namespace marigold {

Database::Database(std::function<QString()> path, QObject *parent)
    : QObject(parent), _executor(std::make_unique<SqlExecutor>(std::move(path), &Database::migration))
{
    connect(_executor.get(), &SqlExecutor::tablesUpdated, this, &Database::tablesUpdated);
}

Database::~Database() = default;

QCoro::Task<void> Database::close()
{
    return _executor->close();
}

void Database::migration(SqlSession &session)
{
    prepareSchema(session);
}

} // namespace marigold
