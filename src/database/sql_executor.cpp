#include "database/sql_executor.h"

namespace marigold {

SqlExecutor::SqlExecutor(std::function<QString()> path, std::function<void(SqlSession &)> onOpen, QObject *parent)
    : QObject(parent), _pathSource(std::move(path)), _onOpen(std::move(onOpen))
{
    _thread.setObjectName(QStringLiteral("database"));
    _worker = new QObject;
    _worker->moveToThread(&_thread);
    _session = std::make_unique<SqlSession>();
    _session->setCommitListener([this](const QSet<QString> &tables) { Q_EMIT tablesUpdated(tables); });
    _thread.start();
}

SqlExecutor::~SqlExecutor()
{
    _closed = true;
    // The connection belongs to the database thread and is closed there, after
    // the jobs already queued.
    if (_thread.isRunning())
        QMetaObject::invokeMethod(_worker, [this] { _session->close(); }, Qt::BlockingQueuedConnection);
    shutDown();
}

bool SqlExecutor::post(std::function<void()> job)
{
    if (_closed)
        return false;
    if (!_path)
        _path = _pathSource();
    ++_lastJob;
    QMetaObject::invokeMethod(_worker, std::move(job), Qt::QueuedConnection);
    return true;
}

void SqlExecutor::setDeadline(QDeadlineTimer deadline)
{
    // Without opening the file: the opening itself runs under the deadline.
    if (!post([this, deadline] { _session->setDeadline(deadline); }))
        throw SqlError("The database is closed");
}

SqlSession &SqlExecutor::openedSession()
{
    if (_openError)
        std::rethrow_exception(_openError);
    if (_session->isOpen())
        return *_session;
    try {
        _session->open(*_path);
        _session->setMuted(true);
        if (_onOpen)
            _onOpen(*_session);
        _session->setMuted(false);
    } catch (...) {
        _session->setMuted(false);
        _session->close();
        _openError = std::current_exception();
        throw;
    }
    return *_session;
}

QCoro::Task<void> SqlExecutor::close()
{
    if (_closed)
        co_return;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    post([this, promise] {
        _session->close();
        promise->finish();
    });
    _closed = true;
    co_await done;
    shutDown();
}

void SqlExecutor::shutDown()
{
    if (_thread.isRunning()) {
        _thread.quit();
        _thread.wait();
    }
    // Deleted here, once its thread is gone: a deleteLater at the thread's end
    // was left undone when the executor went with the application object.
    delete _worker;
    _worker = nullptr;
}

} // namespace marigold
