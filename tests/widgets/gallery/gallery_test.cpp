// The gallery writes one picture per page, each with its four variants.

#include <QTemporaryDir>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

TEST(Gallery, WritesOnePngPerPage)
{
    const QString gallery = QStringLiteral(MARIGOLD_BIN_DIR "/MARIGOLD-gallery");
    QProcess list;
    list.start(gallery, {QStringLiteral("--list")});
    ASSERT_TRUE(list.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *expected : {"scaffold", "page", "sheet", "dialog-input", "dialog-add", "dialog-options", "charts",
                                 "grid", "tab-bar", "popup-menu", "popup-submenu", "message", "message-plain"})
        EXPECT_TRUE(pages.contains(QLatin1String(expected))) << expected;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess shots;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
        EXPECT_GT(image.height(), 1440);
    }
}
