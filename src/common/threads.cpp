/*
 * Tells whether the caller runs on the application object's thread, and builds separate worker
 * pools.
 */
#include "common/threads.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace marigold {

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

QThreadPool *ownWorkerPool(int maxThreads, std::chrono::milliseconds idleExpiry)
{
    // Created without a parent, so no QObject parent deletes it.
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(int(idleExpiry.count()));
    return pool;
}

} // namespace marigold
