/*
 * Checks the helpers behind Utils: ids, labels for copies, file names from a Content-Disposition
 * header, the choice of a local address, random text, export names and handleWatch. Most tests go
 * through the shared object that utils() returns, while the id test builds its own Utils, so that
 * the fixed clock it sets does not reach the others. The tables pair an input with the expected
 * result, run in one loop and print the input when a row fails.
 */
#include "common/utils.h"

#include "support/run_task.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace marigold;

TEST(Utils, ShortIdsAreMicrosecondsAndEightLetters)
{
    Utils u;
    // The fixed clock gives all 200 ids the same sixteen digits, so their being distinct rests on
    // the eight letters alone.
    u.setClock([] { return qint64(1704067200123456); });
    static const QRegularExpression shape(QStringLiteral("^1704067200123456[a-z]{8}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = u.id();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
    // Microseconds since 1970 have sixteen digits starting with 1 from 2001 until 2033.
    static const QRegularExpression realClock(QStringLiteral("^1[0-9]{15}[a-z]{8}$"));
    EXPECT_TRUE(realClock.match(utils().id()).hasMatch());
}

TEST(Utils, UuidsCarryVersionAndVariant)
{
    // The third group starts with 4, the version, and the fourth with 8, 9, a or b, whose top two
    // bits are 10, the variant.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString id = utils().uuidV4();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 500);
}

TEST(Utils, OverwriteLabelTable)
{
    // Only digits in a closing pair of brackets are counted up; any other text gets "(1)" added.
    // "Work(007)" keeps its width as "Work(008)", and the long row of nines, too big for a 64-bit
    // integer, must still carry.
    const std::pair<const char *, const char *> cases[] = {
        {"Work", "Work(1)"},
        {"Work(1)", "Work(2)"},
        {"Work(9)", "Work(10)"},
        {"Work(99)", "Work(100)"},
        {"Work(100)", "Work(101)"},
        {"(1)", "(2)"},
        {"Work (3) copy", "Work (3) copy(1)"},
        {"", "(1)"},
        {"Work()", "Work()(1)"},
        {"Work(1a)", "Work(1a)(1)"},
        {"Work(007)", "Work(008)"},
        {"Big(99999999999999999999)", "Big(100000000000000000000)"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(utils().getOverwriteLabel(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(Utils, FileNameForDisposition)
{
    // A well-formed filename* wins over filename and is percent-decoded. One without its pair of
    // quotes is passed over for the plain name, and a header with neither gives no value.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"attachment; filename*=UTF-8''%E4%B8%AD.yaml; filename=x.yaml", QString::fromUtf8("中.yaml")},
        {"attachment; filename=x.yaml", QStringLiteral("x.yaml")},
        {"attachment; filename=\"my file.yaml\"", QStringLiteral("my file.yaml")},
        {"attachment; FileName=\"a\\\"b.yaml\"", QStringLiteral("a\"b.yaml")},
        {"attachment; filename*=no-quote-pair; filename=x.yaml", QStringLiteral("x.yaml")},
        {"attachment", std::nullopt},
        {"attachment; size=3", std::nullopt},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(utils().getFileNameForDisposition(QString::fromUtf8(in)), out) << in;
    EXPECT_EQ(utils().getFileNameForDisposition(std::nullopt), std::nullopt);
    // %E4%B8 is a three-byte character cut after two bytes: it throws instead of giving a damaged
    // name, as do the bad escapes below.
    EXPECT_THROW((void)utils().getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''%E4%B8")),
                 DispositionError);
    EXPECT_THROW((void)utils().getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''%zz.yaml")),
                 DispositionError);
    EXPECT_THROW((void)utils().getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''abc%4")),
                 DispositionError);
}

TEST(Utils, LocalIpPrefersWifiThenIPv4)
{
    const QHostAddress v4a(QStringLiteral("192.168.1.20")), v4b(QStringLiteral("10.0.0.5"));
    const QHostAddress v6(QStringLiteral("2001:db8::1"));
    using L = QList<NetworkInterfaceInfo>;
    // Within one interface as well as across several, IPv4 goes before IPv6. An interface without
    // addresses is passed over, even the Wi-Fi one.
    EXPECT_EQ(Utils::localIpAddressOf(L{{"en1", {v6, v4b}}}), "10.0.0.5");
    EXPECT_EQ(Utils::localIpAddressOf(L{}), "");
    EXPECT_EQ(Utils::localIpAddressOf(L{{"lo", {}}, {"en1", {}}}), "");
    EXPECT_EQ(Utils::localIpAddressOf(L{{"en1", {v4b}}, {"wlan0", {v4a}}}), "192.168.1.20");
    EXPECT_EQ(Utils::localIpAddressOf(L{{"utun3", {v6}}, {"en5", {v4b}}}), "10.0.0.5");
    EXPECT_EQ(Utils::localIpAddressOf(L{{"Wi-Fi", {}}, {"en5", {v6}}}), "2001:db8::1");
    EXPECT_TRUE(isWifi({"eth0", {}}));
    EXPECT_TRUE(isWifi({"en0", {}}));
    EXPECT_FALSE(isWifi({"en01", {}}));
    EXPECT_TRUE(isWifi({"WLAN2", {}}));
    (void)utils().getLocalIpAddress(); // the real list must not throw
}

TEST(Utils, RandomStringsMixLatinAndCjk)
{
    bool sawLatin = false, sawCjk = false;
    for (int n = 0; n < 50; ++n) {
        const QString s = utils().generateRandomString();
        ASSERT_GE(s.size(), 20);
        ASSERT_LE(s.size(), 200);
        for (QChar c : s) {
            const bool latin = c.isLetterOrNumber() && c.unicode() < 128;
            const bool cjk = c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5;
            ASSERT_TRUE(latin || cjk);
            sawLatin |= latin;
            sawCjk |= cjk;
        }
    }
    // Judged over all 50 strings, since a single one need not hold both kinds.
    EXPECT_TRUE(sawLatin && sawCjk);
}

TEST(Utils, ExportNamesAndShortcut)
{
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(utils().getBackupFileName(), "MARIGOLD_backup_" + today + ".zip");
    EXPECT_EQ(utils().logFile(), "MARIGOLD_" + today + ".log");
    EXPECT_EQ(utils().controlSingleActivator(), QKeyCombination(Qt::ControlModifier, Qt::Key_W));
}

namespace {
QCoro::Task<int> later(int v)
{
    co_return v * 2;
}
} // namespace

TEST(Utils, HandleWatchAwaitsValuesAndTasks)
{
    // A callable may return a plain value or a task; the task is awaited, so later(4) arrives as
    // 8.
    EXPECT_EQ(test::runTask(handleWatch([] { return 3; })), 3);
    EXPECT_EQ(test::runTask(handleWatch([] { return later(4); })), 8);
}
