#pragma once

#include "support/private_bus.h"
#include "support/xvfb_server.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace marigold::test {

// What a desktop with a screen reader gives a program: an X server, a
// session bus, and the accessibility bus announced on it, for as long as
// the object lives. Programs started with `environment()` have Qt's AT-SPI
// bridge on.
class AccessibleDesktop {
public:
    AccessibleDesktop();
    ~AccessibleDesktop();
    AccessibleDesktop(const AccessibleDesktop &) = delete;
    AccessibleDesktop &operator=(const AccessibleDesktop &) = delete;

    // Whether this machine has the accessibility bus at all.
    [[nodiscard]] static bool available();
    [[nodiscard]] bool started() const;
    [[nodiscard]] QProcessEnvironment environment() const;

private:
    XvfbServer _xvfb;
    PrivateBus _bus;
    QProcess _launcher;
};

} // namespace marigold::test
