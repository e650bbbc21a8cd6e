#include "faults.h"
#include "frame_link.h"
#include "tessera_core.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

using namespace marigold::tessera;

namespace {

// The administrator step may make this binary setuid root. Nothing here needs
// raised rights, and every file it reads or deletes is named by the client:
// give them up for good, saved ids included, before anything else runs.
bool dropRaisedRights()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return false;
    return ruid == uid && euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid;
}

} // namespace

// TesseraCore <socket path>: connects to the client's socket and serves it
// until the client goes away.
int main(int argc, char **argv)
{
    if (!dropRaisedRights()) {
        std::fprintf(stderr, "TesseraCore: cannot give up raised rights\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: TesseraCore <socket path>\n");
        return 2;
    }
    Faults faults;
    try {
        faults = loadFaults();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "TesseraCore: %s\n", e.what());
        return 2;
    }
    if (faults.exitBeforeConnect)
        return *faults.exitBeforeConnect;

    FrameLink link;
    QString error;
    if (!link.connectTo(args.at(1), 10000, &error)) {
        std::fprintf(stderr, "TesseraCore: cannot connect to %s: %s\n", qPrintable(args.at(1)), qPrintable(error));
        return 1;
    }
    QObject::connect(&link, &FrameLink::closed, &app, [] { QCoreApplication::exit(0); });
    TesseraCore core(link, std::move(faults));
    return app.exec();
}
