#pragma once

#include "core_config.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace marigold::tessera {

// Times one HTTP request of the test URL through a node: from the start of
// the connection to the response's status line. -1 on failure or time-out.
class DelayProbe : public QObject {
    Q_OBJECT
public:
    DelayProbe(const RouteDecision &decision, const QUrl &url, int timeoutMs, std::function<void(int)> done,
               QObject *parent);

private:
    void _sendRequest();
    void _onData();
    void _finish(int value);

    QUrl _url;
    QPointer<QTcpSocket> _socket;
    QByteArray _response;
    QElapsedTimer _clock;
    QTimer _timeout;
    std::function<void(int)> _done;
    bool _finished = false;
};

} // namespace marigold::tessera
