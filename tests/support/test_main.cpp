#include <QApplication>
#include <gtest/gtest.h>

// Every test binary runs its tests inside a QApplication, so event loops,
// timers, sockets and (offscreen) widgets behave as in the application.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
