/*
 * Creates, replaces, copies and deletes files, and throws FileError with the path and reason when
 * a step fails. AtomicFileWriter fills a temporary file beside the target, and commit renames it
 * over the target; writeFileAtomically and copyAtomically both take that path, and
 * safeWriteAsString and safeCopy build on them. The descriptor _fd holds the writer's state: while
 * it is open the temporary file still has to be cleaned up, and once it is -1 write, sync and
 * commit refuse to run.
 */
#include "common/file_ext.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marigold {

namespace {

[[noreturn]] void failFile(const QString &what, const QString &path, const QString &reason)
{
    throw FileError((what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

void makeParent(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        failFile(QStringLiteral("Cannot create folder"), parent, QStringLiteral("permission denied or not a folder"));
}

void createEmpty(const QString &path)
{
    makeParent(path);
    QFile file(path);
    // Append keeps WriteOnly from truncating, so a file that appeared in the meantime keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        failFile(QStringLiteral("Cannot create"), path, file.errorString());
}

// Call this before any further system call, since close or unlink may overwrite errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// exists() follows links and is false for a link whose target is gone; the second test lets
// safeDelete still remove such a link.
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
            failFile(QStringLiteral("Cannot delete"), entry.filePath(), QStringLiteral("permission denied"));
        }
    }
    // rmdir accepts only an empty folder, so it comes after the entries; a failure on the way
    // leaves the tree partly deleted.
    if (!QDir().rmdir(path))
        failFile(QStringLiteral("Cannot delete"), path, QStringLiteral("permission denied"));
}

} // namespace

AtomicFileWriter::AtomicFileWriter(QString path, AtomicWriteOptions options)
    : _path(std::move(path)), _options(options)
{
    makeParent(_path);
    // The temporary file has to share the target's folder because rename cannot cross file
    // systems.
    const QString folder = QFileInfo(_path).absolutePath();
    // The mode an existing file has is kept; a new one gets the usual mode.
    mode_t mode = S_IRUSR | S_IWUSR;
    if (!_options.ownerOnly) {
        struct stat existing {};
        mode = ::stat(QFile::encodeName(_path).constData(), &existing) == 0 ? (existing.st_mode & 07777) : 0666;
    }
    // A fresh name opened with O_EXCL: nobody else's file is ever written to,
    // and with ownerOnly the bytes are never in a file that others can read.
    const QString base = QDir(folder).filePath(QStringLiteral(".") + QFileInfo(_path).fileName());
    // Only a name that is already taken leads to another attempt; other errors end the loop at
    // once.
    for (int attempt = 0; attempt < 16 && _fd < 0; ++attempt) {
        _tempPath = QFile::encodeName(base + QStringLiteral(".") +
                                      QString::number(QRandomGenerator::system()->generate64(), 36) +
                                      QStringLiteral(".tmp"));
        _fd = ::open(_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     _options.ownerOnly ? (S_IRUSR | S_IWUSR) : 0666);
        if (_fd < 0 && errno != EEXIST)
            failFile(QStringLiteral("Cannot write"), _path, errnoText());
    }
    if (_fd < 0)
        failFile(QStringLiteral("Cannot write"), _path, QStringLiteral("no free temporary name"));
    // The umask can only narrow the mode, but a stricter one must not lock the owner out.
    if (_options.ownerOnly && ::fchmod(_fd, S_IRUSR | S_IWUSR) != 0)
        _abandon(errnoText());
    // For a new file open has already applied the umask to 0666. An existing file with mode 0755
    // needs fchmod, or its execute bits would be lost in the replacement.
    if (!_options.ownerOnly && mode != 0666 && ::fchmod(_fd, mode) != 0)
        _abandon(errnoText());
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (_fd >= 0) {
        ::close(_fd);
        ::unlink(_tempPath.constData());
    }
}

// A constructor that throws gets no destructor call, so the cleanup happens here. The reason
// arrives as finished text because close and unlink can change errno, and _fd becomes -1 so that
// the destructor does not close the descriptor twice.
void AtomicFileWriter::_abandon(const QString &reason)
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    ::unlink(_tempPath.constData());
    failFile(QStringLiteral("Cannot write"), _path, reason);
}

void AtomicFileWriter::write(const char *data, qint64 size)
{
    if (_fd < 0)
        failFile(QStringLiteral("Cannot write"), _path, QStringLiteral("the file is already closed"));
    qint64 written = 0;
    // One call may take only part of the data: if it accepts 4 of 10 bytes, the next starts at
    // offset 4 with 6 left.
    while (written < size) {
        const ssize_t n = ::write(_fd, data + written, static_cast<size_t>(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _abandon(n == 0 ? QStringLiteral("nothing written") : errnoText());
        written += n;
    }
}

void AtomicFileWriter::sync()
{
    if (_fd < 0)
        failFile(QStringLiteral("Cannot write"), _path, QStringLiteral("the file is already closed"));
    if (::fsync(_fd) != 0)
        _abandon(errnoText());
}

QString AtomicFileWriter::temporaryPath() const
{
    return QFile::decodeName(_tempPath);
}

void AtomicFileWriter::commit()
{
    if (_fd < 0)
        failFile(QStringLiteral("Cannot write"), _path, QStringLiteral("the file is already closed"));
    if (_options.sync && ::fsync(_fd) != 0)
        _abandon(errnoText());
    // Clearing _fd first keeps the destructor from closing it again, so the failure branches below
    // must unlink the temporary file themselves.
    const int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0) {
        const QString reason = errnoText();
        ::unlink(_tempPath.constData());
        failFile(QStringLiteral("Cannot write"), _path, reason);
    }
    if (::rename(_tempPath.constData(), QFile::encodeName(_path).constData()) != 0) {
        const QString reason = errnoText();
        ::unlink(_tempPath.constData());
        failFile(QStringLiteral("Cannot write"), _path, reason);
    }
}

void writeFileAtomically(const QString &path, const QByteArray &bytes, AtomicWriteOptions options)
{
    AtomicFileWriter writer(path, options);
    writer.write(bytes);
    writer.commit();
}

void safeWriteAsString(const QString &path, const QString &text)
{
    writeFileAtomically(path, text.toUtf8());
}

FileStamp FileStamp::of(const QString &path)
{
    const QFileInfo info(path);
    // A missing file gives the default stamp, so two stamps of missing files compare equal.
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified(), info.fileTime(QFileDevice::FileMetadataChangeTime)};
}

void safeCopy(const QString &source, const QString &target)
{
    if (!entityExists(QFileInfo(source))) {
        createEmpty(source);
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        failFile(QStringLiteral("Cannot read"), source, in.errorString());
    copyAtomically(in, source, target);
}

void copyAtomically(QIODevice &source, const QString &sourceName, const QString &target, AtomicWriteOptions options)
{
    AtomicFileWriter out(target, options);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        // The throw destroys the uncommitted writer, which deletes its temporary file.
        if (n < 0)
            failFile(QStringLiteral("Cannot read"), sourceName, source.errorString());
        if (n == 0)
            break;
        out.write(chunk.constData(), n);
    }
    out.commit();
}

void safeDelete(const QString &path, bool recursive)
{
    const QFileInfo info(path);
    if (!entityExists(info))
        return;
    // isDir() follows links, so a link to a folder must be ruled out here; it goes to
    // QFile::remove below, which takes away only the link.
    if (info.isDir() && !info.isSymLink()) {
        if (recursive) {
            removeTree(path);
        } else if (!QDir().rmdir(path)) {
            failFile(QStringLiteral("Cannot delete"), path, QStringLiteral("folder is not empty or permission denied"));
        }
        return;
    }
    if (!QFile::remove(path))
        failFile(QStringLiteral("Cannot delete"), path, QStringLiteral("permission denied"));
}

} // namespace marigold
