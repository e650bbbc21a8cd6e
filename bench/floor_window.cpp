// The floor of the start-up benchmark: a bare Qt window, linked to nothing of
// ours. It shows one empty window titled "floor" and runs until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(680, 580);
    window.show();
    return QApplication::exec();
}
