#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marigold::test {

// The real account_service as a child process: HTTPS on loopback with a CA of
// its own. Its state folder is a fresh temporary one unless the arguments
// name one; its fault switches are a file this object rewrites.
class AccountServiceProcess {
public:
    using Json = nlohmann::ordered_json;

    AccountServiceProcess();
    ~AccountServiceProcess();
    AccountServiceProcess(const AccountServiceProcess &) = delete;
    AccountServiceProcess &operator=(const AccountServiceProcess &) = delete;

    // Starts it and waits for its ready line; false when it exits or stays silent.
    bool start(const QStringList &arguments = {QStringLiteral("--demo")});
    // SIGTERM, then the exit code; -1 when it did not stop in time.
    int terminate();

    // The ready line: url, doh, subscription, ca, and email and password with --demo.
    [[nodiscard]] const Json &ready() const { return _ready; }
    [[nodiscard]] QString value(const char *key) const;
    [[nodiscard]] QString url() const { return value("url"); }
    [[nodiscard]] QString ca() const { return value("ca"); }
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString stateDir() const { return _stateDir; }
    // The client's endpoints file, pointing at this service.
    [[nodiscard]] QString endpointsFile() const;
    [[nodiscard]] Json endpoints() const;

    // Replaces every fault switch; the next request sees the new set.
    void setFaults(const Json &routes);
    void clearFaults() { setFaults(Json::object()); }

    [[nodiscard]] QByteArray errorOutput() const;
    [[nodiscard]] QByteArray standardOutput() const { return _stdout; }
    QProcess &process() { return _process; }

private:
    QTemporaryDir _dir;
    QString _stateDir;
    QProcess _process;
    QByteArray _stdout;
    Json _ready;
};

} // namespace marigold::test
