/*
 * Asks for a path through a replaceable dialog or Qt's own, then reads the chosen file or moves a
 * temporary one there. An empty path means the user cancelled and becomes none.
 */
#include "platform/picker.h"

#include "common/app_path.h"
#include "common/file_ext.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace marigold {

void Picker::setDialogs(OpenDialog open, SaveDialog save)
{
    // An empty function brings back the Qt dialog for that operation.
    _open = std::move(open);
    _save = std::move(save);
}

std::optional<PickedFile> Picker::pickerFile(bool withData) const
{
    const QString start = appPath().downloadDirPath();
    const QString path = _open ? _open(start) : QFileDialog::getOpenFileName(_parent, {}, start);
    if (path.isEmpty())
        return std::nullopt;
    PickedFile picked{path, QFileInfo(path).fileName(), std::nullopt};
    if (withData) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(("Cannot read " + path + ": " + file.errorString()).toStdString());
        // An empty file gives an empty array, whereas bytes stays unset when no data was asked
        // for.
        picked.bytes = file.readAll();
    }
    return picked;
}

std::optional<QString> Picker::saveFileWithPath(const QString &fileName, const QString &sourcePath) const
{
    if (!QFileInfo::exists(sourcePath))
        safeCopy(sourcePath, {}); // creates the empty source
    const QString suggested = QDir(appPath().downloadDirPath()).filePath(fileName);
    const QString chosen = _save ? _save(suggested) : QFileDialog::getSaveFileName(_parent, {}, suggested);
    // Deletes the source when the function is left after the dialog: on cancel, after the copy,
    // and when the copy throws.
    struct RemoveSource {
        QString path;
        ~RemoveSource()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } removeSource{sourcePath};
    if (chosen.isEmpty())
        return std::nullopt;
    // Absolute paths are compared so that a relative spelling of the same file is recognised.
    // Otherwise the guard would delete the file just saved.
    if (QFileInfo(chosen).absoluteFilePath() == QFileInfo(sourcePath).absoluteFilePath()) {
        removeSource.path.clear(); // saved onto itself: nothing to copy, nothing to remove
        return chosen;
    }
    safeCopy(sourcePath, chosen);
    return chosen;
}

Picker &picker()
{
    static Picker instance;
    return instance;
}

} // namespace marigold
