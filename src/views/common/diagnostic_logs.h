#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace marigold {

class ListItem;
class StateContainer;

// Offers the kept log lines in the save dialog, then says whether they were
// saved, unless the row that asked is gone by then.
QCoro::Task<void> exportDiagnosticLogs(StateContainer *container, QPointer<QWidget> context);

// The "Diagnostic Logs" row, whose tap runs the export above.
[[nodiscard]] ListItem *diagnosticLogsRow(StateContainer &container, QWidget *leading = nullptr);

} // namespace marigold
