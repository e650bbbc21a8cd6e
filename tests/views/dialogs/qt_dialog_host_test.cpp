/*
 * Drives QtDialogHost over its two kinds of ground: a plain parent widget, where a request becomes
 * a QDialog, and a root Navigator, where it becomes a route of the kit. Showing a dialog gives a
 * task; a test acts on the open dialog and then runs the task to its end to read the answer, where
 * an empty optional means closed without a value. That order matters, as a task whose dialog
 * nobody closes has no answer to come back with. The animation factor is shared by the process, so
 * the test that turns it off puts it back.
 */
#include "views/dialogs/qt_dialog_host.h"

#include "support/run_task.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/animation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace marigold;
using test::runTask;
using test::waitUntil;

namespace {

// Keeps the order in which findChildren gives the buttons, which lets a test check that Exit comes
// before Agree.
QStringList buttonLabels(QDialog *dialog)
{
    QStringList labels;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        labels.append(button->text());
    return labels;
}

// Gives null when no button has the label. The caller clicks the result without a check, so the
// label has to be one the request asked for.
QPushButton *button(QDialog *dialog, const QString &label)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

DialogRequest disclaimer(bool dismissible)
{
    DialogRequest request;
    request.title = QStringLiteral("Disclaimer");
    // Twelve repeats make the text longer than its box, which the scroll checks depend on.
    request.message = QString(QStringLiteral("This software is only used for non-commercial purposes. ")).repeated(12);
    // The second part of each button is the value the dialog answers with: false for Exit, true
    // for Agree.
    request.buttons = {{QStringLiteral("Exit"), false}, {QStringLiteral("Agree"), true}};
    request.dismissible = dismissible;
    return request;
}

// A text longer than its box shows the scroll bar beside it, never under it.
void expectScrollsVisibly(QScrollArea *box)
{
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_NE(box, nullptr);
    QApplication::processEvents(); // the dialog is laid out as it shows
    QScrollBar *bar = box->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
    // The left edge of the bar, in the box's coordinates, is the most the text's width may reach.
    // A wider text would run under the bar.
    EXPECT_LE(box->widget()->width(), bar->mapTo(box, QPoint(0, 0)).x());
}

// Opens the dialog and hands it to `act` once it shows.
std::optional<QVariant> answer(QtDialogHost &host, DialogRequest request, const std::function<void(QDialog *)> &act)
{
    QCoro::Task<std::optional<QVariant>> shown = host.showDialog(std::move(request));
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return !host.openDialogs().isEmpty(); }));
    // The action has to close the dialog in some way, or the task run below would never end.
    act(host.openDialogs().first());
    return runTask(std::move(shown));
}

} // namespace

TEST(QtDialogHost, ButtonsCloseWithTheirValuesAndOnlyDismissibleDialogsGoOnEscape)
{
    QWidget window;
    window.resize(680, 580);
    window.show();
    QtDialogHost host(&window);
    ASSERT_TRUE(host.hasContext());

    const auto agreed = answer(host, disclaimer(false), [](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Disclaimer");
        EXPECT_EQ(buttonLabels(dialog), (QStringList{"Exit", "Agree"}));
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible()) << "not dismissible";
        expectScrollsVisibly(dialog->findChild<QScrollArea *>());
        if (const QByteArray dir = qgetenv("MARIGOLD_SCREENSHOT_DIR"); !dir.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/qt_dialog_host.png"));
        button(dialog, QStringLiteral("Agree"))->click();
    });
    ASSERT_TRUE(agreed);
    EXPECT_EQ(*agreed, QVariant(true));

    const auto dismissed = answer(host, disclaimer(true), [](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_FALSE(dismissed);
    // The dialogs are not deleted at the moment they close, so their going is waited for.
    EXPECT_TRUE(waitUntil([&] { return window.findChildren<QDialog *>().isEmpty(); })) << "closed dialogs are deleted";
}

TEST(QtDialogHost, AWindowThatGoesClosesItsDialogWithoutAValue)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    QtDialogHost host(window.get());
    // Deletes the window from inside the action, while the task is still waiting. The request is
    // not dismissible, yet the task must end, and without a value.
    const auto result = answer(host, disclaimer(false), [&](QDialog *) { window.reset(); });
    EXPECT_FALSE(result);
    EXPECT_FALSE(host.hasContext());
    // The error travels in the task and comes out where the task is run.
    EXPECT_THROW(runTask(host.showDialog(disclaimer(true))), NoDialogContextError);

    QStringList queued;
    host.setMessageQueue([&](const QString &text, std::optional<NotifierAction>) { queued.append(text); });
    // With the window gone a message still gets through, as it goes to the queue and needs no
    // dialog context.
    host.showNotifier(QStringLiteral("hello"), std::nullopt);
    EXPECT_EQ(queued, QStringList{"hello"});
}

TEST(QtDialogHost, OnTheRootNavigatorEveryDialogIsOneOfTheKit)
{
    setAnimationFactor(0);
    QtDialogHost host;
    // No window yet: a dialog of the kit fails, and is not left behind.
    EXPECT_THROW(runTask(host.showDialog({.dialog = new CommonDialog(QStringLiteral("Early"))})), NoDialogContextError);

    Navigator navigator(new QLabel(QStringLiteral("home")));
    navigator.resize(680, 580);
    navigator.show();
    host.setNavigator(&navigator);
    ASSERT_TRUE(host.hasContext());

    // A plain request: its title, text and buttons in the kit's dialog route.
    QCoro::Task<std::optional<QVariant>> shown = host.showDialog(disclaimer(false));
    // The route is on top as soon as showDialog returns, before the task is run, so there is
    // nothing to wait for here.
    auto *route = qobject_cast<DialogRoute *>(navigator.topRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_FALSE(route->barrierDismissible());
    EXPECT_TRUE(route->blursBackdrop());
    EXPECT_EQ(route->dialog()->title(), "Disclaimer");
    // The long text scrolls in its 300 by 200 box, with no room left below it.
    EXPECT_EQ(route->dialog()->contentBox()->size(), QSize(300, 200));
    auto *text = qobject_cast<QScrollArea *>(route->dialog()->contentBox()->widget());
    expectScrollsVisibly(text);
    EXPECT_FALSE(text->widget()->autoFillBackground()) << "the card shows through";
    QStringList labels;
    for (QWidget *action : route->dialog()->actionWidgets())
        labels.append(qobject_cast<QAbstractButton *>(action)->text());
    EXPECT_EQ(labels, (QStringList{"Exit", "Agree"}));
    QTest::keyClick(route, Qt::Key_Escape);
    EXPECT_EQ(navigator.topRoute(), route) << "not dismissible";
    // The last action is Agree, whose value is true.
    qobject_cast<QAbstractButton *>(route->dialog()->actionWidgets().last())->click();
    EXPECT_EQ(runTask(std::move(shown)), QVariant(true));

    // A dialog of the kit, shown as it is: the text comes back untrimmed; a
    // dismissible one closes on Escape with nothing.
    auto *input = new InputDialog({.title = QStringLiteral("Name"), .value = QStringLiteral(" spaced ")});
    shown = host.showDialog({.dialog = input});
    ASSERT_EQ(Route::of(input), navigator.topRoute());
    input->submit();
    EXPECT_EQ(runTask(std::move(shown)), QVariant(QStringLiteral(" spaced ")));
    shown = host.showDialog({.dialog = new InputDialog({.title = QStringLiteral("Name")})});
    // The request says nothing about being dismissible, so this also shows that a request is
    // dismissible by default.
    QTest::keyClick(navigator.topRoute(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(shown)), std::nullopt);
    setAnimationFactor(1);
}
