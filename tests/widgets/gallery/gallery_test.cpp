// The gallery writes one picture per page, each with its four variants.

#include <QTemporaryDir>

#include <QDir>
#include <QImage>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

// The built program runs twice as a separate process: its own --list output gives the page names,
// and each name must then have a readable PNG in the screenshot directory.
TEST(Gallery, WritesOnePngPerPage)
{
    const QString gallery = QStringLiteral(MARIGOLD_BIN_DIR "/MARIGOLD-gallery");
    QProcess list;
    list.start(gallery, {QStringLiteral("--list")});
    // The limit is in milliseconds; the wait also fails when the program could not be started.
    ASSERT_TRUE(list.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only a sample of the pages, so a new page does not break the test; the loop further down
    // covers whatever was listed.
    for (const char *expected : {"scaffold", "page", "sheet", "dialog-input", "dialog-add", "dialog-options", "charts",
                                 "grid", "tab-bar", "popup-menu", "popup-submenu", "message", "message-plain", "home"})
        EXPECT_TRUE(pages.contains(QLatin1String(expected))) << expected;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess shots;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform draws without a display; the variable is set for the child process
    // alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shots.setProcessEnvironment(env);
    shots.start(gallery, {QStringLiteral("--screenshot"), dir.path()});
    ASSERT_TRUE(shots.waitForFinished(240000));
    EXPECT_EQ(shots.exitCode(), 0) << shots.readAllStandardError().toStdString();
    for (const QString &name : pages) {
        const QImage image(QDir(dir.path()).filePath(name + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // 600 and 1000 wide side by side, light above dark.
        EXPECT_GT(image.width(), 1600);
        // Two rows of 720 already make 1440, so the picture must be taller to hold the gaps as
        // well.
        EXPECT_GT(image.height(), 1440);
    }
}

namespace {

struct GalleryRun {
    // Stays -1 when the program did not start, did not finish in time or crashed, so such a run
    // matches neither the 0 nor the 2 the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// The gallery with its display taken away, and the environment given.
GalleryRun runGallery(const QStringList &args, const QMap<QString, QString> &env = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings of the machine running the tests must not leak in: an inherited QT_SCALE_FACTOR,
    // for one, would change the picture sizes. The removal comes before the insertions below, so a
    // value passed in env survives.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
        environment.remove(QString::fromLatin1(name));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MARIGOLD_BIN_DIR "/MARIGOLD-gallery"), args);
    if (!process.waitForFinished(120000))
        return {};
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// An exit code of 0 without any display variable shows that the help is printed before a display
// is needed.
TEST(Gallery, HelpNeedsNoDisplay)
{
    const GalleryRun run = runGallery({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char *option : {"--screenshot", "--page", "--theme", "--width", "--locale", "--scale"})
        EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
}

TEST(Gallery, ScreenshotsFollowTheThemeWidthAndScaleAsked)
{
    struct Case {
        const char *name;
        QStringList args;
        QMap<QString, QString> env;
        // The factor the finished picture must show. The single 400 by 720 page with its gaps is
        // 448 by 768, so 2 gives 896 by 1536 and 1.5 gives 672 by 1152.
        qreal scale;
    };
    // One page, one theme and one width leave a single variant in the picture, which makes its
    // size and background predictable.
    const QStringList narrowDark{QStringLiteral("--page"), QStringLiteral("tab-bar"), QStringLiteral("--theme"),
                                 QStringLiteral("dark"), QStringLiteral("--width"), QStringLiteral("400")};
    // The last case sets both the variable and the option to different values, so its size tells
    // which of them won.
    const Case cases[] = {
        {"at 1x", narrowDark, {}, 1},
        {"QT_SCALE_FACTOR 2", narrowDark, {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}}, 2},
        {"--scale 1.5 over the environment", narrowDark + QStringList{QStringLiteral("--scale"), QStringLiteral("1.5")},
         {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}}, 1.5},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const GalleryRun run = runGallery(QStringList{QStringLiteral("--screenshot"), dir.path()} + c.args, c.env);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        // Comparing the whole listing also proves that --page kept the other pages from being
        // written.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tab-bar.png")}) << c.name;
        const QImage image(QDir(dir.path()).filePath(QStringLiteral("tab-bar.png")));
        ASSERT_FALSE(image.isNull()) << c.name;
        // One page 400 wide, one row of 720, with a 24 gap all round.
        EXPECT_EQ(image.size(), (QSizeF(400 + 2 * 24, 720 + 2 * 24) * c.scale).toSize()) << c.name;
        // Dark: the page's background is dark.
        EXPECT_LT(image.pixelColor(int(40 * c.scale), int(700 * c.scale)).lightnessF(), 0.3) << c.name;
    }
}

// Both runs share page, theme and width, so the locale is the only argument that can make the
// pictures differ.
TEST(Gallery, TheLocaleChangesTheTexts)
{
    QImage shots[2];
    const char *locales[] = {"en", "ru"};
    for (int i = 0; i < 2; ++i) {
        // Both runs write the same file name, so each gets its own directory; the image is loaded
        // into memory before the directory is removed at the end of the round.
        QTemporaryDir dir;
        const GalleryRun run = runGallery({QStringLiteral("--screenshot"), dir.path(), QStringLiteral("--page"),
                                    QStringLiteral("dialog-input"), QStringLiteral("--theme"), QStringLiteral("light"),
                                    QStringLiteral("--width"), QStringLiteral("600"), QStringLiteral("--locale"),
                                    QString::fromLatin1(locales[i])});
        ASSERT_EQ(run.exitCode, 0) << locales[i] << ": " << run.err.toStdString();
        shots[i] = QImage(QDir(dir.path()).filePath(QStringLiteral("dialog-input.png")));
        ASSERT_FALSE(shots[i].isNull());
    }
    EXPECT_NE(shots[0], shots[1]) << "the dialog's buttons read the same in English and Russian";
}

// Each bad value must give exit code 2, an error text that points at it and an empty directory,
// even though a valid screenshot directory comes first in the arguments.
TEST(Gallery, WrongOptionsSayWhatIsWrongAndWriteNothing)
{
    struct Case {
        QStringList args;
        // Text that must appear in the error output: the option's name, or for an unknown page the
        // name that was asked for.
        const char *mentions;
    };
    // Several values sit next to accepted ones: 600 works alone in the locale test, so in "600,50"
    // one bad entry must reject the whole list, and a scale of 1.5 passes above while 9 must not.
    const Case cases[] = {
        {{QStringLiteral("--theme"), QStringLiteral("grey")}, "--theme"},
        {{QStringLiteral("--width"), QStringLiteral("wide")}, "--width"},
        {{QStringLiteral("--width"), QStringLiteral("600,50")}, "--width"},
        {{QStringLiteral("--locale"), QStringLiteral("fr")}, "--locale"},
        {{QStringLiteral("--scale"), QStringLiteral("9")}, "--scale"},
        {{QStringLiteral("--page"), QStringLiteral("nowhere")}, "nowhere"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const GalleryRun run = runGallery(QStringList{QStringLiteral("--screenshot"), dir.path()} + c.args);
        EXPECT_EQ(run.exitCode, 2) << c.mentions;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.mentions))) << run.err.toStdString();
        // QDir leaves "." and ".." out of this check, so any file or folder written before the
        // refusal fails it.
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << c.mentions;
    }
}
