/*
 * Answers JSON requests that arrive as frames on one link, owning the running configuration, the
 * mixed port and the traffic meter that the handlers share. A request names a method and carries
 * data; its answer goes through a callback taking the data and a code, so a handler that has to
 * wait, such as the delay test, can answer after it has returned.
 */
#pragma once

#include "core_config.h"
#include "faults.h"
#include "frame_link.h"
#include "mixed_port.h"
#include "traffic_meter.h"

#include <QObject>
#include <QString>

#include <functional>

namespace marigold::tessera {

// Answers the client's requests, one JSON object each, and sends events.
class TesseraCore : public QObject {
    Q_OBJECT
public:
    TesseraCore(FrameLink &link, Faults faults, QObject *parent = nullptr);

private:
    using Reply = std::function<void(Json data, int code)>;

    void _onFrame(const QByteArray &payload);
    void _handle(const std::string &method, const Json &data, const Reply &reply);
    void _send(const Json &message);
    void _sendEvent(const std::string &type, Json data);
    void _log(const std::string &level, const std::string &text);

    [[nodiscard]] Json _initVozid(const Json &data);
    [[nodiscard]] Json _setupConfig(const Json &data);
    [[nodiscard]] Json _updateConfig(const Json &data);
    [[nodiscard]] Json _validateConfig(const Json &data) const;
    [[nodiscard]] std::pair<Json, int> _getConfig(const Json &data) const;
    [[nodiscard]] Json _changeProxy(const Json &data);
    [[nodiscard]] Json _trafficReply(const Json &data, bool total);
    void _asyncTestDelay(const Json &data, const Reply &reply);
    [[nodiscard]] bool _startListener();
    [[nodiscard]] Json _deleteFile(const Json &data) const;
    [[nodiscard]] static Json _memory();
    QString _relisten(int port, bool allowLan);

    // Held by reference, not owned: the link must outlive this object.
    FrameLink &_link;
    Faults _faults;
    QString _homeDir; // canonical, once initialised
    CoreConfig _config;
    std::string _testUrl; // from setupConfig; a delay test without its own URL uses it
    bool _logging = false;
    TrafficMeter _traffic;
    // Declared last and so destroyed first, while the meter, configuration and faults above still
    // exist.
    MixedPort _mixedPort;
};

} // namespace marigold::tessera
