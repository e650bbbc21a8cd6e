/*
 * Tests where application files live and how files are written, copied, deleted and picked. The
 * path tests compare computed paths with expected names, and the socket and runtime folders also
 * with the mode and owner found on disk. The FileHelpers tests work in a temporary folder of their
 * own and read results back through readAll or file information. Failure cases check both the
 * FileError and what is left on disk. Tests that replace the picker's dialogs pass empty ones at
 * the end, because picker() keeps them between calls.
 */
#include "common/app_path.h"
#include "common/file_ext.h"
#include "platform/picker.h"

#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

#include <unistd.h>

using namespace marigold;

namespace {
// A file that cannot be opened yields a marker text instead of an empty string, so a comparison
// with "" still tells an empty file from an absent one.
QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}
} // namespace

TEST(AppPath, FollowsTheApplicationDataFolder)
{
    test::TempHome home;
    const QString root = home.dataPath();
    EXPECT_TRUE(root.startsWith(home.path()));
    EXPECT_EQ(appPath().homeDirPath(), root);
    EXPECT_EQ(appPath().databasePath(), root + "/database.sqlite");
    EXPECT_EQ(appPath().configFilePath(), root + "/config.yaml");
    EXPECT_EQ(appPath().getProfilePath(123), root + "/profiles/123.yaml");
    EXPECT_EQ(appPath().getProfilePath(QStringLiteral("123")), root + "/profiles/123.yaml");
    EXPECT_EQ(appPath().getProvidersRootPath(), root + "/profiles/providers");
    EXPECT_EQ(appPath().getScriptPath(123), root + "/scripts/123.js");
    EXPECT_EQ(appPath().backupFilePath(), root + "/backup.zip");
    EXPECT_EQ(appPath().restoreDirPath(), root + "/restore");
    EXPECT_EQ(appPath().sharedPreferencesPath(), root + "/shared_preferences.json");
    EXPECT_EQ(appPath().lockFilePath(), root + "/Tessera.lock");
    // Building paths creates nothing.
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(AppPath, TempFilesAreFreshNamesInTheTemporaryFolder)
{
    const QString a = appPath().tempFilePath();
    const QString b = appPath().tempFilePath();
    EXPECT_NE(a, b);
    const QString tmp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    for (const auto &p : {a, b}) {
        EXPECT_EQ(QFileInfo(p).absolutePath(), QDir(tmp).absolutePath());
        EXPECT_TRUE(QFileInfo(p).fileName().startsWith("temp"));
    }
}

TEST(AppPath, CoreSitsNextToTheExecutable)
{
    const QString dir = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    EXPECT_EQ(appPath().executableDirPath(), dir);
    EXPECT_EQ(appPath().executableExtension(), "");
    EXPECT_EQ(appPath().corePath(), dir + "/TesseraCore");
}

TEST(AppPath, SocketIsChosenOncePerRunInAFolderOnlyTheUserCanEnter)
{
    static const QRegularExpression shape(QStringLiteral("^TesseraSocket_(\\d{1,4})\\.sock$"));
    const QString first = unixSocketPath();
    EXPECT_TRUE(shape.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
    EXPECT_EQ(unixSocketPath(), first);
    struct stat folder {};
    // lstat looks at the entry itself, so a symbolic link to a folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(first).path()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask 07777 keeps the set-id and sticky bits as well as the permission bits, so the mode
    // has to be 0700 exactly.
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << first.toStdString();
    EXPECT_EQ(folder.st_uid, ::geteuid());
}

TEST(AppPath, PrivateRuntimeFolderTakesOnlyAFolderNoOneElseCanEnter)
{
    QTemporaryDir root;
    const auto path = [&](const char *name) { return root.filePath(QString::fromLatin1(name)); };
    // The mode is set in a separate chmod because mkpath is subject to the umask, which could
    // strip bits from a mode such as 0777.
    const auto makeDir = [](const QString &dir, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), mode), 0);
    };
    const auto isPrivate = [](const QString &dir) {
        struct stat info {};
        return ::lstat(QFile::encodeName(dir).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && (info.st_mode & 07777) == 0700 && info.st_uid == ::geteuid();
    };
    makeDir(path("runtime"), 0700);
    makeDir(path("open-runtime"), 0755);
    ASSERT_TRUE(QFile::link(path("runtime"), path("linked-runtime")));
    makeDir(path("tmp"), 0777);
    // The expected fallback name carries the effective user id: for id 1000 it is MARIGOLD-1000
    // inside tmp.
    const QString named = path("tmp") + QStringLiteral("/MARIGOLD-%1").arg(::geteuid());

    EXPECT_EQ(privateRuntimeFolder(path("runtime"), path("tmp")), path("runtime"));
    // An open mode, a symbolic link, an empty path and a relative path are each refused in favour
    // of the named folder. By the later passes that folder already stands there and has to be
    // accepted again.
    for (const QString &runtime : {path("open-runtime"), path("linked-runtime"), QString(), QStringLiteral("rel")}) {
        EXPECT_EQ(privateRuntimeFolder(runtime, path("tmp")), named) << runtime.toStdString();
        EXPECT_TRUE(isPrivate(named));
    }

    // Someone else holds the usual name: a fresh folder of ours instead, never theirs.
    struct Squatter {
        const char *name;
        std::function<void()> take;
    };
    // Each take puts something under the usual name before the call. The link points at a folder
    // that is itself private, so it can be told apart only by looking at the entry and not at its
    // target.
    const Squatter squatters[] = {
        {"open folder", [&] { makeDir(named, 0777); }},
        {"link to our own folder", [&] { ASSERT_TRUE(QFile::link(path("runtime"), named)); }},
        {"plain file", [&] { QFile(named).open(QIODevice::WriteOnly); }},
        {"folder of another user", [&] {
             makeDir(named, 0700);
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(named).constData(), 65534, 65534), 0);
         }},
    };
    for (const Squatter &squatter : squatters) {
        // Clears what the previous pass left, which may be a folder, a link or a plain file; the
        // second call handles the last two.
        QDir(named).removeRecursively();
        QFile::remove(named);
        squatter.take();
        const QString chosen = privateRuntimeFolder(QString(), path("tmp"));
        EXPECT_NE(chosen, named) << squatter.name;
        EXPECT_EQ(QFileInfo(chosen).path(), path("tmp")) << squatter.name;
        EXPECT_TRUE(isPrivate(chosen)) << squatter.name;
    }
    // With no usable runtime folder and a temporary folder that does not exist, the result is an
    // empty path.
    EXPECT_EQ(privateRuntimeFolder(QString(), path("missing/tmp")), QString());
}

// googletest builds a new fixture object for each test, so every test starts with an empty folder,
// which QTemporaryDir deletes when the fixture goes.
class FileHelpers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString at(const QString &name) const { return dir.filePath(name); }
};

TEST_F(FileHelpers, WriteCreatesFoldersAndReplacesContent)
{
    const QString path = at("a/b/c.txt");
    // The non-ASCII character checks that the text is stored as UTF-8, which is how readAll
    // decodes it.
    safeWriteAsString(path, QStringLiteral("first 中"));
    EXPECT_EQ(readAll(path), "first 中");
    safeWriteAsString(path, QStringLiteral("x"));
    EXPECT_EQ(readAll(path), "x");
}

TEST_F(FileHelpers, WriteFailureKeepsTheOldContent)
{
    // A file size limit binds root too: the new bytes cannot all be written.
    const QString path = at("file.txt");
    safeWriteAsString(path, QStringLiteral("old"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(safeWriteAsString(path, QStringLiteral("new content longer than the limit")), FileError);
    // The limit holds for the whole process, so it is lifted as soon as the call returns.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(readAll(path), "old");
    // Hidden entries are listed too, so that a leftover temporary file would be found.
    EXPECT_EQ(QDir(at("")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.txt")});

    // A folder that is a regular file cannot be made, whoever asks.
    safeWriteAsString(at("plain"), QStringLiteral("keep"));
    EXPECT_THROW(safeWriteAsString(at("plain/file.txt"), QStringLiteral("new")), FileError);
    EXPECT_EQ(readAll(at("plain")), "keep");
}

TEST_F(FileHelpers, AtomicWriterKeepsTheModeAndDropsAbandonedWrites)
{
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 07777;
    };
    writeFileAtomically(at("shared"), "a");
    ASSERT_EQ(::chmod(QFile::encodeName(at("shared")).constData(), 0640), 0);
    writeFileAtomically(at("shared"), "b");
    EXPECT_EQ(modeOf(at("shared")), 0640u);

    {
        // The writer is destroyed without a commit, so the file keeps b and no temporary file
        // stays behind.
        AtomicFileWriter writer(at("shared"));
        writer.write("never committed");
    }
    EXPECT_EQ(readAll(at("shared")), "b");
    EXPECT_EQ(QDir(at("")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shared")});
}

TEST_F(FileHelpers, CopyOverwritesAndCreatesTheTargetFolder)
{
    safeWriteAsString(at("src.txt"), QStringLiteral("payload"));
    safeWriteAsString(at("out/dst.txt"), QStringLiteral("a much longer previous content"));
    safeCopy(at("src.txt"), at("out/dst.txt"));
    EXPECT_EQ(readAll(at("out/dst.txt")), "payload");
    safeCopy(at("src.txt"), at("new/deeper/dst.txt"));
    EXPECT_EQ(readAll(at("new/deeper/dst.txt")), "payload");
}

TEST_F(FileHelpers, CopyFromAMissingSourceCreatesItEmptyAndLeavesTheTarget)
{
    safeWriteAsString(at("dst.txt"), QStringLiteral("keep"));
    safeCopy(at("missing/src.txt"), at("dst.txt"));
    EXPECT_TRUE(QFileInfo(at("missing/src.txt")).isFile());
    EXPECT_EQ(readAll(at("missing/src.txt")), "");
    EXPECT_EQ(readAll(at("dst.txt")), "keep");
}

TEST_F(FileHelpers, DeleteSkipsMissingAndNeedsRecursiveForContent)
{
    EXPECT_NO_THROW(safeDelete(at("nothing")));
    safeWriteAsString(at("tree/a/b.txt"), QStringLiteral("x"));
    EXPECT_THROW(safeDelete(at("tree")), FileError);
    EXPECT_TRUE(QFileInfo::exists(at("tree/a/b.txt")));
    safeDelete(at("tree"), true);
    EXPECT_FALSE(QFileInfo::exists(at("tree")));
    safeWriteAsString(at("file.txt"), QStringLiteral("x"));
    safeDelete(at("file.txt"));
    EXPECT_FALSE(QFileInfo::exists(at("file.txt")));
}

TEST_F(FileHelpers, RecursiveDeleteNeverFollowsALinkOut)
{
    safeWriteAsString(at("outside/precious.txt"), QStringLiteral("keep"));
    safeWriteAsString(at("clean/inner.txt"), QStringLiteral("x"));
    ASSERT_TRUE(QFile::link(at("outside"), at("clean/link-to-folder")));
    ASSERT_TRUE(QFile::link(at("outside/precious.txt"), at("clean/link-to-file")));
    // QFileInfo::exists reports false for a dangling link, yet the link has to be removed or its
    // folder could not be deleted.
    ASSERT_TRUE(QFile::link(at("gone"), at("clean/dangling")));
    safeDelete(at("clean"), true);
    EXPECT_FALSE(QFileInfo::exists(at("clean")));
    EXPECT_EQ(readAll(at("outside/precious.txt")), "keep");

    // Deleting a link to a folder removes the link only, even when recursive.
    ASSERT_TRUE(QFile::link(at("outside"), at("link")));
    safeDelete(at("link"), true);
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    EXPECT_EQ(readAll(at("outside/precious.txt")), "keep");
}

TEST_F(FileHelpers, SaveDialogCopiesThenRemovesTheSource)
{
    test::TempHome home;
    QString suggestedSeen;
    const QString chosen = at("saved/backup.zip");
    // The first argument is the open dialog and the second the save dialog. The save dialog gets
    // the suggested path and returns the chosen one.
    picker().setDialogs({}, [&](const QString &suggested) {
        suggestedSeen = suggested;
        return chosen;
    });
    safeWriteAsString(at("temp-src"), QStringLiteral("zip bytes"));
    EXPECT_EQ(picker().saveFileWithPath(QStringLiteral("backup.zip"), at("temp-src")), chosen);
    EXPECT_TRUE(suggestedSeen.endsWith("/backup.zip"));
    EXPECT_EQ(readAll(chosen), "zip bytes");
    EXPECT_FALSE(QFileInfo::exists(at("temp-src")));

    // An empty path stands for a cancelled dialog: the result is nullopt, yet the source is
    // removed all the same.
    picker().setDialogs({}, [](const QString &) { return QString(); });
    safeWriteAsString(at("temp-src"), QStringLiteral("zip bytes"));
    EXPECT_EQ(picker().saveFileWithPath(QStringLiteral("backup.zip"), at("temp-src")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(at("temp-src")));
    picker().setDialogs({}, {});
}

TEST_F(FileHelpers, OpenDialogReadsThePickedFile)
{
    safeWriteAsString(at("pick.yaml"), QStringLiteral("mixed-port: 1"));
    picker().setDialogs([&](const QString &) { return at("pick.yaml"); }, {});
    const auto picked = picker().pickerFile();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "pick.yaml");
    EXPECT_EQ(picked->bytes, QByteArray("mixed-port: 1"));
    // With false the file is picked but its bytes are not returned.
    EXPECT_EQ(picker().pickerFile(false)->bytes, std::nullopt);
    picker().setDialogs([](const QString &) { return QString(); }, {});
    EXPECT_EQ(picker().pickerFile(), std::nullopt);
    picker().setDialogs({}, {});
}
