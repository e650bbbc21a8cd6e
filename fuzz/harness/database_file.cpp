// The database file as found on disk: opened (and upgraded) and read through every query.
#include "fuzz_target.h"

#include "database/daos.h"
#include "database/database.h"
#include "database/sql_errors.h"

#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

using namespace marigold;

namespace {

// Runs one task to its end and drops the result; the listed errors count as handled, any other
// exception escapes as a finding.
template<typename T>
void readAll(QCoro::Task<T> task)
{
    try {
        (void)test::runTask(std::move(task));
    } catch (const SqlError &) {
    } catch (const RowReadError &) {
    } catch (const InvalidDataError &) {
    } catch (const JsonReadError &) {
    } catch (const ArgumentError &) {
    }
}

} // namespace

MARIGOLD_FUZZ_TARGET(database_file)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    QFile::remove(path);
    {
        // The inner scope closes the file, flushing its buffered bytes, before the database opens
        // the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fuzz::fail("cannot write the database file");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Database db([path] { return path; });
    // Each read catches its own errors, so one query failing on a damaged table does not stop the
    // later ones.
    readAll(db.profilesDao().query().get());
    readAll(db.profilesDao().fileNames().get());
    readAll(db.scriptsDao().query().get());
    readAll(db.rulesDao().query().get());
    readAll(db.rulesDao().queryProfileCustomRules(1).get());
    readAll(db.rulesDao().queryAddedRules(1).get());
    readAll(db.proxyGroupsDao().query(1).get());
    // Closed before the next input replaces the file at this same path.
    readAll(db.close());
    return 0;
}
