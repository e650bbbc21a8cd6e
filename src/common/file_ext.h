#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace marigold {

// A file-system failure other than the missing-file cases the helpers absorb;
// the message names the path and the reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AtomicWriteOptions {
    // Readable and writable by the owner only, from the first byte on.
    bool ownerOnly = false;
    // Flushed to the disk before the rename, so a crash cannot leave it empty.
    bool sync = true;
};

// A file written under a fresh temporary name in the target's folder and renamed
// over the target on commit. Until then the target keeps its old content; an
// uncommitted writer removes its temporary file. Every failure throws FileError.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString path, AtomicWriteOptions options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    void write(const char *data, qint64 size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void commit();

private:
    [[noreturn]] void _abandon(const QString &reason);

    QString _path;
    AtomicWriteOptions _options;
    QByteArray _tempPath;
    int _fd = -1;
};

// Replaces the file with the bytes in one step, creating missing folders.
void writeFileAtomically(const QString &path, const QByteArray &bytes, AtomicWriteOptions options = {});

// Writes the text (UTF-8) through writeFileAtomically.
void safeWriteAsString(const QString &path, const QString &text);

// Copies source over target, creating the target's folders. A missing source
// is created empty (with its folders) and nothing is copied.
void safeCopy(const QString &source, const QString &target);

// Deletes the file or folder when it exists. A folder needs `recursive` unless
// it is empty; a recursive delete removes symbolic links themselves and never
// anything they point to.
void safeDelete(const QString &path, bool recursive = false);

} // namespace marigold
