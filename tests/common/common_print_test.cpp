/*
 * Checks the shared log object from both ends: what reaches Qt's message handler, which stands for
 * the console, and what reaches the attached sink. A line gets the "[APP]" prefix and loses the
 * private parts of its URLs before the sink sees it. The log object and the Qt handler are both
 * global to the process, so each test detaches its sink and puts back a handler it replaced. The
 * sinks refer to local lists and must not outlive them.
 */
#include "common/common_print.h"
#include "common/redact.h"

#include "models/enums.h"

#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include "support/run_task.h"

using namespace marigold;

namespace {
// Qt takes a plain function pointer as its handler, so the function cannot capture a list and
// reaches it through this pointer. While it is null, messages are dropped.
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
    // All four lines reach the console, but only the two logged between attach and detach reach
    // the list.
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
    // The UI thread is blocked here, so the sink, which must run on that thread, gets the line
    // only when waitUntil lets events through. A QThread must also have finished before it is
    // deleted.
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

TEST(CommonPrint, UrlsInLinesLoseUserInfoQueryAndFragment)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"GET https://sub.example/api/v1/sub?token=s3cret failed", "GET https://sub.example failed"},
        {"GET https://sub.example/s/AbCtoken failed", "GET https://sub.example failed"},
        {"via socks5://user:pw@10.0.0.1:1080.", "via socks5://10.0.0.1:1080."},
        {"(see https://a.example/x#frag)", "(see https://a.example)"},
        {"'http://h.example/p?q=1', next", "'http://h.example', next"},
        {"plain https://a.example/ stays", "plain https://a.example/ stays"},
        {"two: http://a/?k=1 and http://b/?k=2", "two: http://a and http://b"},
        {"file:///home/me/secret.yaml", "file://"},
        {"no url here: a://", "no url here: a://"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redactUrls(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;

    QList<Line> list;
    commonPrint().attach([&](LogLevel level, const QString &payload, const QDateTime &) { list.append({level, payload}); });
    // Here the line goes through log() itself, which must redact without help from the caller.
    commonPrint().log(QStringLiteral("download https://x.example/s?token=abc"));
    commonPrint().detach();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].payload, "[APP] download https://x.example");
}

TEST(CommonPrint, TheToolkitHookLogsWarningsUntilItGoes)
{
    QList<Line> list;
    commonPrint().attach([&](LogLevel level, const QString &payload, const QDateTime &) { list.append({level, payload}); });
    {
        // While the hook lives, Qt warnings go into the log; its destructor ends that at the
        // closing brace.
        ToolkitErrorHook hook;
        qWarning("layout broke");
        // Log lines go out through Qt's handler too, so the hook must not take this one for a
        // toolkit warning and log it again. The list size of 2 below proves that.
        commonPrint().log(QStringLiteral("own line"));
    }
    QStringList console;
    captured = &console;
    auto previous = qInstallMessageHandler(capture);
    // With the hook gone the warning reaches the handler unchanged, without a prefix, and the
    // still attached sink hears nothing.
    qWarning("after the hook");
    qInstallMessageHandler(previous);
    captured = nullptr;
    commonPrint().detach();

    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].level, LogLevel::warning);
    EXPECT_TRUE(list[0].payload.startsWith("[APP] exception: layout broke stack:")) << list[0].payload.toStdString();
    EXPECT_EQ(list[1].payload, "[APP] own line");
    EXPECT_EQ(console, QStringList{"after the hook"});
}
