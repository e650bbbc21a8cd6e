/*
 * Prints log entries into one text. The task form moves its own list into the background job, so
 * nothing there refers to the caller's data.
 */
#include "models/log_export.h"

#include "common/background_task.h"
#include "models/core_records.h"

namespace marigold {

QString encodeLogs(const QList<Log> &logs)
{
    QStringList lines;
    lines.reserve(logs.size());
    for (const auto &log : logs)
        lines.append(log.toString());
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> encodeLogsTask(QList<Log> logs)
{
    return runInBackground([logs = std::move(logs)] { return encodeLogs(logs); });
}

} // namespace marigold
