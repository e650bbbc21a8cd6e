#pragma once

#include <QString>

#include <stdexcept>

namespace marigold {

// A file-system failure other than the missing-file cases the helpers absorb;
// the message names the path and the reason.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the text (UTF-8), creating missing folders. The file is replaced
// atomically: a failed write leaves the old content in place.
void safeWriteAsString(const QString &path, const QString &text);

// Copies source over target, creating the target's folders. A missing source
// is created empty (with its folders) and nothing is copied.
void safeCopy(const QString &source, const QString &target);

// Deletes the file or folder when it exists. A folder needs `recursive` unless
// it is empty; a recursive delete removes symbolic links themselves and never
// anything they point to.
void safeDelete(const QString &path, bool recursive = false);

} // namespace marigold
