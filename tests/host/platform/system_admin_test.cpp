/*
 * Tests how System tells whether the core binary has administrator rights, how it asks for them,
 * and how it hides and closes its window. Shell scripts stand in for stat, osascript, chown and
 * chmod, and their recorded calls are the evidence. authorizeCore checks with stat first and goes
 * on to osascript only when the core is not yet set up. Two tests then decode the shell command
 * inside the osascript statement and run it in a real shell.
 */
#include "platform/system.h"

#include "support/fake_tools.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <QWidget>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace marigold;
using marigold::test::FakeTools;
using marigold::test::runTask;

namespace {

// The text of an AppleScript string literal that opens at `from` (just past
// the opening quote); `end` gets the position just past the closing quote.
QString appleScriptLiteral(const QString &text, qsizetype from, qsizetype &end)
{
    // Undoes AppleScript escaping one character at a time: the source text a\"b" yields a"b, and
    // `end` lands behind the last quote.
    QString value;
    for (auto i = from; i < text.size(); ++i) {
        const auto c = text[i];
        // A backslash that is the last character has nothing to escape, so it falls through and is
        // kept as an ordinary character.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            value += text[++i];
        } else if (c == QLatin1Char('"')) {
            end = i + 1;
            return value;
        } else {
            value += c;
        }
    }
    // No closing quote was found. A caller has to check for -1 before using `end` as a position.
    end = -1;
    return value;
}

class SystemAdminTest : public ::testing::Test {
protected:
    SystemAdminTest()
    {
        // The default answer is "not admin", so authorizeCore goes on to the prompt unless a test
        // says otherwise.
        stat(QStringLiteral("someone:staff -rwxr-xr-x"));
        tools.add(QStringLiteral("osascript"));
    }

    void stat(const QString &answer, int exitCode = 0)
    {
        // Only %1 and %2 are filled in by arg(); %s stays for the script's printf. The answer sits
        // in single quotes, so it must not contain one. A later call replaces the earlier script,
        // which the case loop below relies on.
        tools.add(QStringLiteral("stat"), QStringLiteral("printf '%s\\n' '%1'\nexit %2").arg(answer).arg(exitCode));
    }

    FakeTools tools;
    System system;
};

} // namespace

TEST_F(SystemAdminTest, CheckIsAdminNeedsRootAdminAndSetUserId)
{
    // Each false row breaks one condition: the set-user-ID bit, the group, the owner, and last the
    // exit code, where the text alone would pass. The second row shows that blanks around the
    // answer and missing rights for others do not matter.
    const struct {
        QString answer;
        int exitCode;
        bool admin;
    } cases[] = {
        {QStringLiteral("root:admin -rwsr-xr-x"), 0, true},
        {QStringLiteral("  root:admin -rwsr-x---  "), 0, true},
        {QStringLiteral("root:admin -rwxr-xr-x"), 0, false},
        {QStringLiteral("root:wheel -rwsr-xr-x"), 0, false},
        {QStringLiteral("someone:admin -rwsr-xr-x"), 0, false},
        {QStringLiteral("root:admin -rwsr-xr-x"), 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.toStdString() + " exit " + std::to_string(c.exitCode));
        stat(c.answer, c.exitCode);
        EXPECT_EQ(runTask(system.checkIsAdmin()), c.admin);
    }
}

TEST_F(SystemAdminTest, StatGetsTheCorePathAsOneArgument)
{
    // The blank in "My Apps" would split the path in two if it went through a shell unquoted.
    const auto core = QStringLiteral("/Applications/My Apps/MARIGOLD.app/Contents/MacOS/TesseraCore");
    system.setCorePath(core);
    runTask(system.checkIsAdmin());
    // The format asks for owner, group and mode in the shape of the case table's answers.
    // Comparing the whole list also proves that stat ran exactly once.
    EXPECT_EQ(tools.callsOf(QStringLiteral("stat")), (QList<QStringList>{{QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), core}}));
}

TEST_F(SystemAdminTest, MissingStatMeansNotAdmin)
{
    QFile::remove(tools.path(QStringLiteral("stat")));
    qputenv("PATH", tools.dir().toUtf8());
    EXPECT_FALSE(runTask(system.checkIsAdmin()));
}

TEST_F(SystemAdminTest, AdminCoreNeedsNoPrompt)
{
    stat(QStringLiteral("root:admin -rwsr-xr-x"));
    EXPECT_EQ(runTask(system.authorizeCore()), AuthorizeCode::none);
    EXPECT_TRUE(tools.callsOf(QStringLiteral("osascript")).isEmpty());
}

TEST_F(SystemAdminTest, PromptResultGivesSuccessOrError)
{
    // The fixture's stat answer is "not admin" and its osascript succeeds, so this takes the
    // prompt path to its good end.
    EXPECT_EQ(runTask(system.authorizeCore()), AuthorizeCode::success);
    // A cancelled prompt: "User canceled." and exit code 1.
    tools.add(QStringLiteral("osascript"), QStringLiteral("echo 'User canceled.' >&2; exit 1"));
    EXPECT_EQ(runTask(system.authorizeCore()), AuthorizeCode::error);
    // An osascript that cannot be started gives the same code as a refused prompt.
    QFile::remove(tools.path(QStringLiteral("osascript")));
    qputenv("PATH", tools.dir().toUtf8());
    EXPECT_EQ(runTask(system.authorizeCore()), AuthorizeCode::error);
}

// The statement that reaches osascript is read as AppleScript would read it,
// and its shell command run by a real shell against stand-in chown and chmod:
// whatever the path holds, both get it as one unchanged argument and nothing
// else runs.
TEST_F(SystemAdminTest, CorePathReachesChownAndChmodUnchanged)
{
    // Two layers of quoting are tried. The double quote in the third path would end the
    // AppleScript string, and the single quote in the fourth would end a quoted shell word. The
    // fourth also holds backslashes and command substitutions that must stay plain text.
    const QString paths[] = {
        QStringLiteral("/Applications/MARIGOLD.app/Contents/MacOS/TesseraCore"),
        QStringLiteral("/Users/o'brien/My Apps/TesseraCore"),
        QStringLiteral(R"(/tmp/x"; do shell script "touch /tmp/owned" & "/TesseraCore)"),
        QStringLiteral(R"(/tmp/a\"b\\'c/'; touch "$FAKE_DIR/owned"; echo '$(id)`id`/TesseraCore)"),
    };
    tools.add(QStringLiteral("chown"));
    tools.add(QStringLiteral("chmod"));
    tools.add(QStringLiteral("touch"));
    for (const auto &core : paths) {
        SCOPED_TRACE(core.toStdString());
        tools.clearCalls();
        system.setCorePath(core);
        ASSERT_EQ(runTask(system.authorizeCore()), AuthorizeCode::success);

        const auto osascript = tools.callsOf(QStringLiteral("osascript"));
        ASSERT_EQ(osascript.size(), 1);
        ASSERT_EQ(osascript[0].size(), 2);
        EXPECT_EQ(osascript[0][0], QStringLiteral("-e"));
        const auto statement = osascript[0][1];
        // The head includes the opening quote, so its length is the index just past it, where
        // appleScriptLiteral has to begin.
        const QString head = QStringLiteral("do shell script \"");
        ASSERT_TRUE(statement.startsWith(head));
        qsizetype end = -1;
        const auto command = appleScriptLiteral(statement, head.size(), end);
        ASSERT_GT(end, 0);
        EXPECT_EQ(statement.mid(end), QStringLiteral(" with administrator privileges"));

        // Drops the stat and osascript calls made by authorizeCore, leaving only what the shell
        // command itself runs.
        tools.clearCalls();
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.exitCode(), 0);
        const auto calls = tools.calls();
        // The order counts as well: changing the owner can clear the set-user-ID bit, so chmod has
        // to come second.
        EXPECT_EQ(calls, (QList<FakeTools::Call>{
                             {QStringLiteral("chown"), {QStringLiteral("root:admin"), core}},
                             {QStringLiteral("chmod"), {QStringLiteral("+sx"), core}},
                         }));
    }
}

TEST_F(SystemAdminTest, ChmodRunsOnlyWhenChownSucceeded)
{
    tools.add(QStringLiteral("chown"), QStringLiteral("exit 1"));
    tools.add(QStringLiteral("chmod"));
    system.setCorePath(QStringLiteral("/tmp/TesseraCore"));
    runTask(system.authorizeCore());
    // value() gives an empty list or string when no call was recorded, where indexing would run
    // out of range.
    const auto statement = tools.callsOf(QStringLiteral("osascript")).value(0).value(1);
    qsizetype end = -1;
    const auto command = appleScriptLiteral(statement, statement.indexOf(QLatin1Char('"')) + 1, end);

    tools.clearCalls();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(10000));
    // The failure of chown has to come out as the command's own exit code, or osascript would
    // report success.
    EXPECT_NE(shell.exitCode(), 0);
    EXPECT_EQ(tools.calls(), (QList<FakeTools::Call>{{QStringLiteral("chown"), {QStringLiteral("root:admin"), QStringLiteral("/tmp/TesseraCore")}}}));
}

TEST(SystemWindowTest, BackHidesAndExitClosesThenEndsWithZero)
{
    System system;
    // Empty means "never called", which a plain int could not tell from exit code 0.
    std::optional<int> exitCode;
    // Replaces the real ending of the process, which would take the test run down with it.
    system.setTerminate([&](int code) { exitCode = code; });

    // Without a window neither does anything.
    runTask(system.back());
    runTask(system.exit());
    EXPECT_EQ(exitCode, std::nullopt);

    QWidget window;
    window.show();
    system.setWindow(&window);
    runTask(system.back());
    EXPECT_FALSE(window.isVisible());

    // Shown again because back() hid it; otherwise the visibility check after exit() would prove
    // nothing.
    window.show();
    runTask(system.exit());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(exitCode, 0);
}

TEST_F(SystemAdminTest, VersionIsThePositiveMajorVersion)
{
    // The number depends on the machine running the test, so only its sign can be checked.
    EXPECT_GT(runTask(system.version()), 0);
}
