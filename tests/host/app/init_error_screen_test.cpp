/*
 * Shows the error screen with one-letter texts and checks what its labels display, then clicks the
 * copy button and compares the clipboard and the notice that appears.
 */
#include "app/init_error_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace marigold {
namespace {

TEST(InitErrorScreenTest, CopyButtonPutsTheErrorAndStackOnTheClipboardAndSaysSo)
{
    InitErrorScreen screen(QStringLiteral("E"), QStringLiteral("S"));
    screen.resize(680, 580);
    screen.show();
    // Lets the pending show and layout events run before the labels are checked and the button is
    // clicked.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("initErrorText"))->text(), QStringLiteral("E"));
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("initErrorStack"))->text(), QStringLiteral("S"));
    EXPECT_TRUE(screen.findChild<QLabel *>(QStringLiteral("initErrorStack"))->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    // Hidden at first, so that its being visible after the click can be put down to the copy.
    EXPECT_FALSE(screen.notice()->isVisible());

    // For a person to look at: set MARIGOLD_SCREENSHOT_DIR.
    const QByteArray dir = qgetenv("MARIGOLD_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        EXPECT_TRUE(screen.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("init_error_screen.png"))));

    // The click is delivered before mouseClick returns, so the clipboard can be read on the next
    // line. Error and stack appear under their own headings, separated by an empty line.
    QTest::mouseClick(screen.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("=== ERROR ===\nE\n\n=== STACK TRACE ===\nS"));
    EXPECT_TRUE(screen.notice()->isVisible());
    EXPECT_EQ(screen.notice()->text(), QStringLiteral("Error details copied to clipboard"));
}

} // namespace
} // namespace marigold
