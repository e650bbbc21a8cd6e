#include "common/common_print.h"

#include "common/log_level.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace marigold {

void CommonPrint::log(const QString &text)
{
    log(text, LogLevel::info);
}

void CommonPrint::log(const QString &text, LogLevel level)
{
    const QString line = QStringLiteral("[APP] ") + text;
    qDebug().noquote() << line;
    const QDateTime at = QDateTime::currentDateTime();
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        _deliver(level, line, at);
        return;
    }
    // The sink touches state cells, which live on the UI thread only.
    QMetaObject::invokeMethod(app, [this, level, line, at] { _deliver(level, line, at); }, Qt::QueuedConnection);
}

void CommonPrint::_deliver(LogLevel level, const QString &payload, const QDateTime &at)
{
    if (!_sink)
        return;
    try {
        _sink(level, payload, at);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[APP] log sink failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[APP] log sink failed";
    }
}

void CommonPrint::attach(Sink sink)
{
    _sink = std::move(sink);
}

void CommonPrint::detach()
{
    _sink = {};
}

bool CommonPrint::isAttached() const
{
    return bool(_sink);
}

CommonPrint &commonPrint()
{
    static CommonPrint instance;
    return instance;
}

} // namespace marigold
