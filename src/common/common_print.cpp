/*
 * Writes redacted lines to the debug console, passes them to an attached sink, and turns the
 * toolkit's own warnings into such lines. A line logged off the UI thread reaches the console at
 * once but the sink only through a queued call. While a ToolkitErrorHook lives, the console's
 * debug output runs through its handler too, which hands it on to the handler installed before.
 */
#include "common/common_print.h"

#include "common/log_level.h"
#include "common/redact.h"
#include "common/threads.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>

namespace marigold {

namespace {

// Tokens ride in URLs' user info and queries: no line keeps them.
QString consoleLine(const QString &text)
{
    return QStringLiteral("[APP] ") + redactUrls(text);
}

} // namespace

void CommonPrint::log(const QString &text)
{
    log(text, LogLevel::info);
}

void CommonPrint::log(const QString &text, LogLevel level)
{
    const QString line = consoleLine(text);
    qDebug().noquote() << line;
    // Taken before the hand-over, so a queued line keeps the time it was logged, not the time the
    // sink gets it.
    const QDateTime at = QDateTime::currentDateTime();
    if (onUiThread()) {
        _deliver(level, line, at);
        return;
    }
    // The sink touches state cells, which live on the UI thread only.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, level, line, at] { _deliver(level, line, at); }, Qt::QueuedConnection);
}

void CommonPrint::debugOnly(const QString &text)
{
    qDebug().noquote() << consoleLine(text);
}

void CommonPrint::_deliver(LogLevel level, const QString &payload, const QDateTime &at)
{
    // Tested on delivery, so a line queued before detach() and run after it is dropped.
    if (!_sink)
        return;
    // A failing sink must not throw into the code that logged, nor into the event loop that runs
    // the queued calls.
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

namespace {

QtMessageHandler &handlerBeforeHook()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void toolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Our own console lines are debug messages; a line about a failing sink
    // must not come back here either.
    static thread_local bool inside = false;
    if (type == QtDebugMsg || type == QtInfoMsg || inside) {
        if (QtMessageHandler previous = handlerBeforeHook())
            previous(type, context, message);
        else
            fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    inside = true;
    QString where;
    if (context.function)
        where = QString::fromUtf8(context.function);
    if (context.file)
        where += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
    commonPrint().log(QStringLiteral("exception: %1 stack: %2").arg(message, where.trimmed()), LogLevel::warning);
    inside = false;
}

} // namespace

ToolkitErrorHook::ToolkitErrorHook() : _previous(qInstallMessageHandler(toolkitMessage))
{
    // With nested hooks the handler found is toolkitMessage itself; storing it would make the
    // pass-through call itself without end.
    if (_previous != toolkitMessage)
        handlerBeforeHook() = _previous;
}

ToolkitErrorHook::~ToolkitErrorHook()
{
    qInstallMessageHandler(_previous);
    // The end of an inner hook leaves the stored handler alone, as the outer hook still passes
    // messages to it.
    if (_previous != toolkitMessage)
        handlerBeforeHook() = nullptr;
}

} // namespace marigold
