/*
 * Runs the dialog service against a scripted window and compares what the user would see with what
 * the caller gets back. A test queues one answer per coming dialog in host.script, calls the
 * service, then reads the dialogs and notices the host recorded. The service reaches that host
 * through a ServiceOverride, which has to stay in scope for as long as dialogs are shown. Setting
 * host.context to false plays the case of no window to draw on.
 */
#include "actions/dialog_service.h"

#include "l10n/app_localizations.h"
#include "net/endpoints.h"
#include "platform/url_opener.h"
#include "support/recording_opener.h"
#include "support/run_task.h"
#include "support/scripted_dialog_host.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace marigold;
using test::RecordingOpener;
using test::runTask;

namespace {

// The service over a scripted window, in English.
class Dialogs : public ::testing::Test {
protected:
    DialogService dialogs;
    test::ScriptedDialogHost host;
    ServiceOverride<DialogHost> useHost{host};

    void SetUp() override { AppLocalizations::resetForTesting(); }
};

} // namespace

TEST_F(Dialogs, MessagesAndNotices)
{
    MessageOptions options;
    options.cancelable = false;
    options.title = QStringLiteral("Heads up");
    options.confirmText = QStringLiteral("OK");
    // Answers are used up in order: nullopt closes the first dialog without a button, so its
    // result is empty rather than false; Cancel gives false and Confirm gives true.
    host.script = {std::nullopt, QStringLiteral("Cancel"), QStringLiteral("Confirm")};
    EXPECT_EQ(runTask(dialogs.showMessage(QStringLiteral("a"), options)), std::nullopt);
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[0]), QStringList{"OK"});
    EXPECT_EQ(host.dialogs[0].title, "Heads up");
    EXPECT_EQ(runTask(dialogs.showMessage(QStringLiteral("b"))), false);
    EXPECT_EQ(runTask(dialogs.showMessage(QStringLiteral("c"))), true);
    EXPECT_TRUE(host.dialogs[2].dismissible);

    dialogs.showNotifier(QString());
    dialogs.showNotifier(QStringLiteral("saved"));
    host.context = false;
    // Neither the empty text nor this one is recorded. A notifier without a window is dropped,
    // while showMessage below throws, because its caller waits for an answer.
    dialogs.showNotifier(QStringLiteral("nobody sees this"));
    EXPECT_EQ(host.notices, QStringList{"saved"});
    EXPECT_THROW(runTask(dialogs.showMessage(QStringLiteral("d"))), NoDialogContextError);
}

TEST_F(Dialogs, OpenUrlAsksBeforeOpeningTheWebSite)
{
    RecordingOpener opener;
    ServiceOverride<UrlOpener> useOpener{opener};
    // The first run must stop at Cancel with nothing opened; the second goes on to open the site.
    host.script = {QStringLiteral("Cancel"), QStringLiteral("Go")};
    runTask(dialogs.openUrl());
    EXPECT_TRUE(opener.opened.isEmpty());
    runTask(dialogs.openUrl());
    ASSERT_EQ(host.dialogs.size(), 2);
    EXPECT_EQ(host.dialogs[1].title, "External link");
    EXPECT_EQ(host.dialogs[1].message, endpoints().website);
    EXPECT_EQ(test::ScriptedDialogHost::labels(host.dialogs[1]), (QStringList{"Cancel", "Go"}));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(endpoints().website)});
}
