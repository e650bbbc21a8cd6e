/*
 * Brings a CoreService up on its own socket, waits for its transport, then installs the service
 * and a controller as overrides.
 */
#include "support/app_run.h"

#include "support/run_task.h"

#include <QCoreApplication>

namespace marigold::test {

AppCore::AppCore(TandemLib &lib)
{
    static int counter = 0;
    CoreService::Options options;
    // The counter separates several cores in one process: names end in -1, then -2.
    options.socketPath =
        QStringLiteral("/tmp/marigold-run-%1-%2.sock").arg(QCoreApplication::applicationPid()).arg(++counter);
    options.corePath = QStringLiteral(MARIGOLD_BIN_DIR "/TesseraCore");
    options.lib = &lib;
    options.events = &events;
    service = std::make_unique<CoreService>(options);
    waitUntil([this] { return service->transport().readyCompleter().isCompleted(); });
    controller = std::make_unique<CoreController>(*service);
    useService.emplace(*service);
    useController.emplace(*controller);
}

AppCore::~AppCore()
{
    // The overrides were built on the two objects, so they go while both still exist.
    useController.reset();
    useService.reset();
    runTask(service->destroy());
}

} // namespace marigold::test
