#include "common/file_ext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace marigold {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason)
{
    throw FileError((what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

void makeParent(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("Cannot create folder"), parent, QStringLiteral("permission denied or not a folder"));
}

void createEmpty(const QString &path)
{
    makeParent(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(QStringLiteral("Cannot create"), path, file.errorString());
}

bool entityExists(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

void removeTree(const QString &path)
{
    // Entries are examined without following links: a link is removed as a
    // link, so a link to a folder elsewhere leaves that folder untouched.
    QDir dir(path);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            removeTree(entry.filePath());
        } else if (!QFile::remove(entry.filePath())) {
            fail(QStringLiteral("Cannot delete"), entry.filePath(), QStringLiteral("permission denied"));
        }
    }
    if (!QDir().rmdir(path))
        fail(QStringLiteral("Cannot delete"), path, QStringLiteral("permission denied"));
}

} // namespace

void safeWriteAsString(const QString &path, const QString &text)
{
    makeParent(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write"), path, file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("Cannot write"), path, file.errorString());
}

void safeCopy(const QString &source, const QString &target)
{
    if (!entityExists(QFileInfo(source))) {
        createEmpty(source);
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read"), source, in.errorString());
    makeParent(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write"), target, out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot read"), source, in.errorString());
        if (out.write(chunk) != chunk.size())
            fail(QStringLiteral("Cannot write"), target, out.errorString());
    }
    if (!out.commit())
        fail(QStringLiteral("Cannot write"), target, out.errorString());
}

void safeDelete(const QString &path, bool recursive)
{
    const QFileInfo info(path);
    if (!entityExists(info))
        return;
    if (info.isDir() && !info.isSymLink()) {
        if (recursive) {
            removeTree(path);
        } else if (!QDir().rmdir(path)) {
            fail(QStringLiteral("Cannot delete"), path, QStringLiteral("folder is not empty or permission denied"));
        }
        return;
    }
    if (!QFile::remove(path))
        fail(QStringLiteral("Cannot delete"), path, QStringLiteral("permission denied"));
}

} // namespace marigold
