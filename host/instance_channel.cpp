#include "instance_channel.h"

#include "common/common_print.h"
#include "managers/window.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

namespace marigold {

namespace {

constexpr auto kReopen = "reopen\n";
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

bool InstanceChannel::listen(std::function<void()> onReopen)
{
    _onReopen = std::move(onReopen);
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == kReopen && _onReopen)
                _onReopen();
            socket->disconnectFromServer();
        });
    }
}

bool InstanceChannel::requestReopen() const
{
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kRequestTimeoutMs))
        return false;
    socket.write(kReopen);
    const bool written = socket.waitForBytesWritten(kRequestTimeoutMs);
    // The instance closes when it has read the line.
    socket.waitForDisconnected(kRequestTimeoutMs);
    return written;
}

void reopenWindows()
{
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
