#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

namespace marigold {

struct Log;

// The exported log file: one printed line per entry, no trailing line break.
[[nodiscard]] QString encodeLogs(const QList<Log> &logs);
[[nodiscard]] QCoro::Task<QString> encodeLogsTask(QList<Log> logs);

} // namespace marigold
