/*
 * Loads and stores script texts as files located through the script's id.
 */
#include "models/script_file.h"

#include "common/app_path.h"
#include "common/file_ext.h"

#include <QFile>

namespace marigold {

QString scriptPath(const Script &script)
{
    return appPath().getScriptPath(script.id);
}

QCoro::Task<std::optional<QString>> scriptContent(Script script)
{
    QFile file(scriptPath(script));
    // A missing file gives nothing, while an existing one that cannot be opened throws.
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<Script> saveScript(Script script, QString text)
{
    safeWriteAsString(scriptPath(script), text);
    // Only the by-value copy is stamped, after the write; callers must keep the result.
    script.lastUpdateTime = QDateTime::currentDateTime();
    co_return script;
}

} // namespace marigold
