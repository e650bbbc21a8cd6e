#include "faults.h"
#include "frame_link.h"
#include "tessera_core.h"

#include <QCoreApplication>

#include <cstdio>

using namespace marigold::tessera;

// TesseraCore <socket path>: connects to the client's socket and serves it
// until the client goes away.
int main(int argc, char **argv)
{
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
