#include "instance_channel.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/redact.h"
#include "common/scheduler.h"
#include "managers/link_manager.h"
#include "managers/window.h"
#include "platform/render.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace marigold {

namespace {

constexpr auto kReopen = "reopen\n";
constexpr auto kLinkPrefix = "link ";
constexpr qsizetype kLinkPrefixSize = 5;
static_assert(InstanceChannel::kMaxLineBytes == kLinkPrefixSize + InstanceChannel::kMaxLinkBytes + 1);
// The second instance is on its way out; it waits this long at most.
constexpr int kRequestTimeoutMs = 2000;

bool isOwnUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// A window the desktop manages. The tray icon is a top-level window too, but
// one that bypasses the window manager and is never the user's to bring back.
bool isMainWindow(const QWidget *widget)
{
    return widget->isWindow() && widget->windowType() == Qt::Window
        && !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

// A control character would end the line early or smuggle a second one in.
bool isPrintable(const QByteArray &bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
}

} // namespace

InstanceChannel::InstanceChannel(QString socketPath, Scheduler *scheduler, QObject *parent)
    : QObject(parent), _path(std::move(socketPath)), _scheduler(scheduler ? scheduler : &systemScheduler())
{
}

InstanceChannel::~InstanceChannel()
{
    if (_server)
        _server->close();
}

QString InstanceChannel::socketPathFor(const QString &lockFilePath)
{
    return QFileInfo(lockFilePath).absolutePath() + QStringLiteral("/Tessera.sock");
}

bool InstanceChannel::listen(std::function<void()> onReopen, OnLink onLink)
{
    _onReopen = std::move(onReopen);
    _onLink = std::move(onLink);
    QLocalServer::removeServer(_path);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_path)) {
        commonPrint().log(QStringLiteral("instance channel: %1").arg(_server->errorString()));
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, &InstanceChannel::_accept);
    return true;
}

void InstanceChannel::_accept()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isOwnUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        // A peer that never finishes its line would hold its socket for good.
        const auto deadline = _scheduler->callLater(kLineDeadline, [socket = QPointer<QLocalSocket>(socket)] {
            if (!socket || socket->state() == QLocalSocket::UnconnectedState)
                return;
            commonPrint().log(QStringLiteral("instance channel: no line in time"), LogLevel::warning);
            socket->abort();
        });
        connect(socket, &QObject::destroyed, this, [deadline] { deadline->cancel(); });
    }
}

void InstanceChannel::_read(QLocalSocket *socket)
{
    const qsizetype end = lineEnd(socket->peek(kMaxLineBytes));
    if (end < 0) {
        commonPrint().log(QStringLiteral("instance channel: line too long"), LogLevel::warning);
        socket->abort();
        return;
    }
    if (end == 0)
        return;
    const QByteArray line = socket->read(end);
    // The sender is let go before anything here may open a dialog.
    socket->disconnectFromServer();
    if (line == kReopen) {
        if (_onReopen)
            _onReopen();
    } else if (line.startsWith(kLinkPrefix)) {
        if (const std::optional<QString> link = linkFromLine(line); link && _onLink)
            _onLink(*link);
    } else {
        commonPrint().log(QStringLiteral("instance channel: unknown message"), LogLevel::warning);
    }
}

std::optional<QString> InstanceChannel::linkFromLine(const QByteArray &line)
{
    if (!line.startsWith(kLinkPrefix) || !line.endsWith('\n') || line.size() > kMaxLineBytes) {
        commonPrint().log(QStringLiteral("instance channel: link refused: too long or cut off"), LogLevel::warning);
        return std::nullopt;
    }
    const QByteArray bytes = line.mid(kLinkPrefixSize, line.size() - kLinkPrefixSize - 1);
    const QString link = QString::fromUtf8(bytes);
    if (!isPrintable(bytes) || !LinkManager::isAppLink(link)) {
        // The link may carry a token: scheme and host only.
        const QString shown = redactedUrl(QUrl(link));
        commonPrint().log(QStringLiteral("instance channel: link refused: ")
                              + (shown.isEmpty() ? QStringLiteral("(unreadable)") : shown),
                          LogLevel::warning);
        return std::nullopt;
    }
    return link;
}

bool InstanceChannel::requestReopen() const
{
    return _send(kReopen);
}

std::optional<QByteArray> InstanceChannel::lineForLink(const QString &link)
{
    const QByteArray bytes = link.toUtf8();
    if (bytes.size() > kMaxLinkBytes || !isPrintable(bytes) || !LinkManager::isAppLink(link))
        return std::nullopt;
    return kLinkPrefix + bytes + '\n';
}

qsizetype InstanceChannel::lineEnd(const QByteArray &received)
{
    const qsizetype newline = received.indexOf('\n');
    if (newline >= 0 && newline < kMaxLineBytes)
        return newline + 1;
    return received.size() >= kMaxLineBytes ? -1 : 0;
}

bool InstanceChannel::sendLink(const QString &link) const
{
    const std::optional<QByteArray> line = lineForLink(link);
    if (!line) {
        commonPrint().log(QStringLiteral("instance channel: link not sent: ") + redactedUrl(QUrl(link)), LogLevel::warning);
        return false;
    }
    return _send(*line);
}

bool InstanceChannel::_send(const QByteArray &line) const
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kRequestTimeoutMs))
        return false;
    socket.write(line);
    const bool written = socket.waitForBytesWritten(kRequestTimeoutMs);
    // The instance closes when it has read the line.
    socket.waitForDisconnected(kRequestTimeoutMs);
    return written;
}

void reopenWindows()
{
    // The user asked for the window, so what answers must be drawn, also in a
    // window that is up already but stopped drawing.
    render().resume();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *widget : windows) {
        // A minimised window is still "visible" to Qt, but not to the user.
        if (isMainWindow(widget) && widget->isVisible() && !widget->isMinimized())
            return;
    }
    for (QWidget *widget : windows) {
        if (isMainWindow(widget))
            bringToFront(widget);
    }
}

} // namespace marigold
