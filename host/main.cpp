#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MARIGOLD"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("MARIGOLD"));
    window.resize(900, 640);
    window.setMinimumSize(380, 400);
    window.show();
    return QApplication::exec();
}
