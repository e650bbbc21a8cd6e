#include "frame_link.h"

#include <QtEndian>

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
    char header[4];
    qToLittleEndian<quint32>(quint32(payload.size()), header);
    _socket.write(header, 4);
    _socket.write(payload);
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
