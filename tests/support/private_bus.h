#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace marigold::test {

// A D-Bus message bus of the test's own (a real dbus-daemon, nothing
// activatable on it), and named connections to it that go with it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    [[nodiscard]] bool started() const { return !_address.isEmpty(); }
    [[nodiscard]] QString address() const { return _address; }
    // Opens a connection and returns the name QDBusConnection knows it by.
    [[nodiscard]] QString connect(const QString &name);

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};

} // namespace marigold::test
