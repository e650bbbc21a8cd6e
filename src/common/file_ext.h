#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

namespace marigold {

// A file-system failure other than the missing-file cases the helpers absorb;
// the message names the path and the reason.
struct FileError : Error {
    using Error::Error;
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
    // Flushes what is written to the disk now (commit then has little left to do).
    void sync();
    void commit();
    // Where the bytes wait until commit, for a check that reads them first.
    [[nodiscard]] QString temporaryPath() const;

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

// Streams an open device into the target through an AtomicFileWriter: a read
// that fails part-way leaves the target as it was. `sourceName` names the
// source in the error.
void copyAtomically(QIODevice &source, const QString &sourceName, const QString &target, AtomicWriteOptions options = {});

// What tells one version of a file from another without reading it: a write
// or a rename over it changes at least one of these.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QDateTime changed;
    bool operator==(const FileStamp &) const = default;

    [[nodiscard]] static FileStamp of(const QString &path);
};

// Copies source over target, creating the target's folders. A missing source
// is created empty (with its folders) and nothing is copied.
void safeCopy(const QString &source, const QString &target);

// Deletes the file or folder when it exists. A folder needs `recursive` unless
// it is empty; a recursive delete removes symbolic links themselves and never
// anything they point to.
void safeDelete(const QString &path, bool recursive = false);

} // namespace marigold
