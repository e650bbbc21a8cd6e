#include "common/common_print.h"

#include "models/enums.h"

#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "support/run_task.h"

using namespace marigold;

namespace {
QStringList *captured = nullptr;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (captured)
        captured->append(message);
}

struct Line {
    LogLevel level;
    QString payload;
};
} // namespace

TEST(CommonPrint, ConsoleAlwaysAndTheListOnlyOnceAttached)
{
    QStringList console;
    captured = &console;
    auto previous = qInstallMessageHandler(capture);
    QList<Line> list;

    commonPrint().log(QStringLiteral("before"));
    commonPrint().attach([&](LogLevel level, const QString &payload, const QDateTime &at) {
        EXPECT_LE(qAbs(at.secsTo(QDateTime::currentDateTime())), 5);
        list.append({level, payload});
    });
    commonPrint().log(QStringLiteral("after"), LogLevel::warning);
    commonPrint().log(QStringLiteral("default level"));
    commonPrint().detach();
    commonPrint().log(QStringLiteral("detached"));

    qInstallMessageHandler(previous);
    captured = nullptr;
    EXPECT_EQ(console, (QStringList{"[APP] before", "[APP] after", "[APP] default level", "[APP] detached"}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].level, LogLevel::warning);
    EXPECT_EQ(list[0].payload, "[APP] after");
    EXPECT_EQ(list[1].level, LogLevel::info);
}

TEST(CommonPrint, LinesFromOtherThreadsReachTheSinkOnTheUiThread)
{
    QList<QThread *> threads;
    commonPrint().attach([&](LogLevel, const QString &payload, const QDateTime &) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread()) << payload.toStdString();
        threads.append(QThread::currentThread());
    });
    auto *worker = QThread::create([] { commonPrint().log(QStringLiteral("from worker")); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(test::waitUntil([&] { return threads.size() == 1; }));
    commonPrint().detach();
}

TEST(CommonPrint, AThrowingSinkDoesNotReachTheCaller)
{
    commonPrint().attach([](LogLevel, const QString &, const QDateTime &) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(commonPrint().log(QStringLiteral("x")));
    commonPrint().detach();
}
