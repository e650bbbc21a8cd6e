#include "instance_channel.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/redact.h"
#include "managers/link_manager.h"
#include "managers/window.h"
#include "platform/render.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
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
// No line we take is longer; a peer that sends more is cut off.
constexpr qsizetype kMaxLineBytes = kLinkPrefixSize + InstanceChannel::kMaxLinkBytes + 1;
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

bool isMainWindow(const QWidget *widget)
{
    return widget->isWindow() && widget->windowType() == Qt::Window;
}

} // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject *parent) : QObject(parent), _path(std::move(socketPath)) {}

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
    }
}

void InstanceChannel::_read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLineBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxLineBytes);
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
    const bool printable = std::none_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
    const QString link = QString::fromUtf8(bytes);
    if (!printable || !LinkManager::isAppLink(link)) {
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

bool InstanceChannel::sendLink(const QString &link) const
{
    const QByteArray bytes = link.toUtf8();
    if (bytes.size() > kMaxLinkBytes || !LinkManager::isAppLink(link)) {
        commonPrint().log(QStringLiteral("instance channel: link not sent: ") + redactedUrl(QUrl(link)), LogLevel::warning);
        return false;
    }
    return _send(kLinkPrefix + bytes + '\n');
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
        if (isMainWindow(widget) && widget->isVisible())
            return;
    }
    for (QWidget *widget : windows) {
        if (isMainWindow(widget))
            bringToFront(widget);
    }
}

} // namespace marigold
