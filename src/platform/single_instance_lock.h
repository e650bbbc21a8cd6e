#pragma once

#include <QString>

namespace marigold {

// Keeps a second copy of the program from running: an exclusive lock on
// "Tessera.lock" in the home folder, taken without waiting and held, through
// the open file, until the process ends. There is no release.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // True once this process holds the lock (also when asked again); false
    // when another process holds it or the file cannot be made or opened.
    [[nodiscard]] bool acquire();
    // The lock file; the home folder's by default. A lock held on another
    // file is let go.
    void setPath(QString path);
    [[nodiscard]] QString path() const;

private:
    QString _path;
    int _fd = -1;
};

SingleInstanceLock &singleInstanceLock();

} // namespace marigold
