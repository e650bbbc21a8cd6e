#include "frame_link.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace marigold::tessera {

namespace {
// A frame larger than this is a broken peer, not a message.
constexpr quint32 kMaxFrame = 64u * 1024u * 1024u;
}

FrameLink::FrameLink(QObject *parent) : QObject(parent)
{
    connect(&_socket, &QLocalSocket::readyRead, this, &FrameLink::_readFrames);
    connect(&_socket, &QLocalSocket::disconnected, this, &FrameLink::closed);
}

bool FrameLink::connectTo(const QString &path, int timeoutMs, QString *error)
{
    _socket.connectToServer(path);
    if (_socket.waitForConnected(timeoutMs))
        return true;
    if (error)
        *error = _socket.errorString();
    return false;
}

void FrameLink::send(const QByteArray &payload)
{
    if (_socket.state() != QLocalSocket::ConnectedState)
        return;
    // One buffer, so the frame leaves in one write rather than two.
    QByteArray frame(4 + payload.size(), Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    std::memcpy(frame.data() + 4, payload.constData(), size_t(payload.size()));
    // With nothing queued, straight to the descriptor: the socket's own
    // buffered write posts a flush event, one more loop turn per message.
    // What does not go at once, and any error, is left to the socket.
    if (_socket.bytesToWrite() == 0) {
        const auto fd = int(_socket.socketDescriptor());
        ssize_t n;
        do {
            n = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == frame.size())
            return;
        if (n > 0)
            frame.remove(0, n);
    }
    _socket.write(frame);
    _socket.flush();
}

void FrameLink::_readFrames()
{
    _buffer.append(_socket.readAll());
    while (_buffer.size() >= 4) {
        const auto length = qFromLittleEndian<quint32>(_buffer.constData());
        if (length > kMaxFrame) {
            _socket.abort();
            _buffer.clear();
            Q_EMIT closed();
            return;
        }
        if (quint32(_buffer.size()) < 4 + length)
            return;
        const QByteArray payload = _buffer.mid(4, length);
        _buffer.remove(0, 4 + length);
        Q_EMIT frameReceived(payload);
    }
}

} // namespace marigold::tessera
