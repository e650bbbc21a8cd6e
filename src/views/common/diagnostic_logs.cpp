/*
 * Builds a row whose tap starts a detached log export and reports the outcome in a notice.
 */
#include "views/common/diagnostic_logs.h"

#include "actions/dialog_service.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/list_providers.h"
#include "views/common/setting_row.h"
#include "widgets/lists/list_item.h"

namespace marigold {

QCoro::Task<void> exportDiagnosticLogs(StateContainer *container, QPointer<QWidget> context)
{
    // Lives in the coroutine's frame, so it lasts through the wait.
    Logs logs(*container);
    const bool saved = co_await logs.exportLogs();
    // The QPointer turns null when the row is destroyed.
    if (!context)
        co_return;
    // Read after the wait, so the notice uses the language current by then.
    const AppLocalizations texts = currentAppLocalizations();
    dialogService().showNotifier(saved ? texts.diagnosticLogsExported() : texts.diagnosticLogsExportCanceled());
}

ListItem *diagnosticLogsRow(StateContainer &container, QWidget *leading)
{
    return selfAwareRow({.leading = leading, .title = currentAppLocalizations().diagnosticLogs()},
                        [c = &container](QPointer<QWidget> row) {
                            detachTask(exportDiagnosticLogs(c, row), QStringLiteral("exportLogs"));
                        });
}

} // namespace marigold
