#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>

namespace marigold::tessera {

// The core's end of the client socket: each message travels as a 4-byte
// little-endian length followed by that many bytes of UTF-8 JSON.
class FrameLink : public QObject {
    Q_OBJECT
public:
    explicit FrameLink(QObject *parent = nullptr);

    bool connectTo(const QString &path, int timeoutMs, QString *error);
    void send(const QByteArray &payload);

Q_SIGNALS:
    void frameReceived(const QByteArray &payload);
    void closed();

private:
    void _readFrames();

    QLocalSocket _socket;
    QByteArray _buffer;
};

} // namespace marigold::tessera
