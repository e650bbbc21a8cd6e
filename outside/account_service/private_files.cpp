/*
 * Makes owner-only folders and replaces files whole: the content goes to a temporary file, which
 * is then renamed over the target.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace marigold::accountservice {

void makePrivateDir(const QString &path)
{
    // mkpath also succeeds for a folder that exists, so its permissions are tightened as well.
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make the private folder " + path.toStdString());
}

void writePrivateFile(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    // QTemporaryFile creates its file with mode 0600.
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    file.setAutoRemove(true);
    // The data is forced to disk before the rename, so the new name does not come to stand for
    // half-written content.
    const bool written = file.open() && file.write(content) == content.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written || std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    // After the rename the temporary name is gone and there is nothing left to remove. On the
    // error path above, auto-removal is still on and clears the file away.
    file.setAutoRemove(false);
}

} // namespace marigold::accountservice
