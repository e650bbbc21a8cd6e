#pragma once

#include <QByteArray>
#include <QString>

namespace marigold::accountservice {

// Creates the folder (and its parents) and makes it readable by its owner only.
void makePrivateDir(const QString &path);

// Replaces the file in one step with content readable by its owner only from
// the first byte; a failed write leaves the old file. Throws std::runtime_error.
void writePrivateFile(const QString &path, const QByteArray &content);

} // namespace marigold::accountservice
