// The kit as a screen reader meets it: the gallery on a real X server with
// Qt's AT-SPI bridge on, read and pressed by an outside AT-SPI client over an
// accessibility bus of the test's own.

#include "support/accessible_desktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace marigold {
namespace {

using namespace Qt::StringLiterals;

// Debian's interpreter, the one python3-pyatspi installs for.
const QString kPython = u"/usr/bin/python3"_s;

bool hasPyatspi()
{
    QProcess probe;
    probe.start(kPython, {u"-c"_s, u"import pyatspi"_s});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

TEST(AccessibilityBridge, AnOutsideClientFindsTheGalleryButtonsByNameAndPressesOne)
{
    ASSERT_TRUE(test::AccessibleDesktop::available() && hasPyatspi())
        << "needs at-spi2-core and python3-pyatspi (scripts/setup installs them)";
    test::AccessibleDesktop desktop;
    ASSERT_TRUE(desktop.started());

    QProcess gallery;
    gallery.setProcessEnvironment(desktop.environment());
    gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gallery.start(QStringLiteral(MARIGOLD_BIN_DIR "/MARIGOLD-gallery"),
                  {u"--page"_s, u"controls"_s, u"--width"_s, u"600"_s, u"--theme"_s, u"light"_s});
    ASSERT_TRUE(gallery.waitForStarted(10000));

    // Narrow / wide shows the page at the other width: the field grows.
    QProcess client;
    client.setProcessEnvironment(desktop.environment());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(kPython,
                 {QStringLiteral(MARIGOLD_ATSPI_PROBE), u"MARIGOLD-gallery"_s, u"Narrow / wide"_s, u"Port"_s});
    ASSERT_TRUE(client.waitForFinished(120000));
    const QByteArray out = client.readAllStandardOutput();
    gallery.terminate();
    if (!gallery.waitForFinished(5000)) {
        gallery.kill();
        gallery.waitForFinished(5000);
    }

    const QJsonObject result = QJsonDocument::fromJson(out).object();
    ASSERT_TRUE(result.value(u"found"_s).toBool()) << out.toStdString();
    QStringList buttons;
    for (const QJsonValue &name : result.value(u"buttons"_s).toArray())
        buttons.append(name.toString());
    for (const char *name : {"Narrow / wide", "Light / dark", "Filled", "Tonal", "Close"})
        EXPECT_TRUE(buttons.contains(QLatin1String(name))) << name << " in " << out.toStdString();
    EXPECT_TRUE(result.value(u"actions"_s).toArray().contains(u"Press"_s)) << out.toStdString();
    EXPECT_TRUE(result.value(u"pressed"_s).toBool()) << out.toStdString();
    EXPECT_GT(result.value(u"after"_s).toInt(), result.value(u"before"_s).toInt()) << out.toStdString();
}

} // namespace marigold
