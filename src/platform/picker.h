#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace marigold {

struct PickedFile {
    QString path;
    QString name;
    std::optional<QByteArray> bytes; // read when asked for with data
};

// The platform's open-file and save-file dialogs, starting in the downloads
// folder. The dialogs themselves can be swapped (tests answer them directly).
class Picker {
public:
    // (start folder) -> chosen path, empty when cancelled
    using OpenDialog = std::function<QString(const QString &startDir)>;
    // (suggested file path) -> chosen path, empty when cancelled
    using SaveDialog = std::function<QString(const QString &suggestedPath)>;

    [[nodiscard]] std::optional<PickedFile> pickerFile(bool withData = true) const;
    // Offers the source file under the suggested name, copies it to the chosen
    // path, and deletes the source (a temporary file) in any case.
    [[nodiscard]] std::optional<QString> saveFileWithPath(const QString &fileName, const QString &sourcePath) const;

    void setDialogs(OpenDialog open, SaveDialog save);
    void setParent(QWidget *parent) { _parent = parent; }

private:
    OpenDialog _open;
    SaveDialog _save;
    QWidget *_parent = nullptr;
};

Picker &picker();

} // namespace marigold
