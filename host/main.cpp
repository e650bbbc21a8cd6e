#include "linux_host.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MARIGOLD"));
    marigold::LinuxHost host;
    return QApplication::exec();
}
