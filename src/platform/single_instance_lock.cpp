/*
 * Takes an exclusive flock on one file, and the descriptor in _fd both keeps the lock and records
 * that it is held. The path picks the file when the lock is taken, so changing it afterwards
 * closes the descriptor and acquire has to be called again.
 */
#include "platform/single_instance_lock.h"

#include "common/app_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace marigold {

SingleInstanceLock::~SingleInstanceLock()
{
    if (_fd >= 0)
        ::close(_fd);
}

void SingleInstanceLock::setPath(QString path)
{
    if (path == _path)
        return;
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _path = std::move(path);
}

QString SingleInstanceLock::path() const
{
    return _path.isEmpty() ? appPath().lockFilePath() : _path;
}

bool SingleInstanceLock::acquire()
{
    if (_fd >= 0)
        return true;
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray name = QFile::encodeName(file);
    // O_NOFOLLOW: a link planted in our place must not be emptied for us.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    return true;
}

SingleInstanceLock &singleInstanceLock()
{
    static SingleInstanceLock instance;
    return instance;
}

} // namespace marigold
