/*
 * Runs the application inside a Linux host and returns the event loop's exit code.
 */
#include "linux_host.h"

#include "app/run_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MARIGOLD"));
    int code = 0;
    {
        // The block ends the host, whose hooks refer to it, after disposeApp() but before the
        // application object.
        marigold::LinuxHost host;
        marigold::AppHostOptions options;
        options.instance = host.instanceHooks();
        marigold::runApp(std::move(options));
        code = QApplication::exec();
        marigold::disposeApp();
    }
    return code;
}
