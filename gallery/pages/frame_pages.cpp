// The frame of the kit: scaffold, pages, sheets and dialogs.

#include "gallery.h"

#include "common/timing.h"
#include "views/dialogs/qt_dialog_host.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/adaptive_sheet_scaffold.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/frame/scaffold.h"
#include "widgets/frame/sheets.h"

namespace marigold::gallery {

namespace {

// The openers below receive the root widget that their entry's build function returned. The cast
// gives null for anything but a Navigator, and most openers call topRoute() on the result at once,
// so an entry that uses one of them must build its root with home() or something else that has a
// Navigator at the top.
Navigator *navigatorOf(QWidget *root)
{
    return qobject_cast<Navigator *>(root);
}

QWidget *home(const GalleryContext &)
{
    return new Navigator(homeScaffold(QStringLiteral("Dashboard"), sampleList(12, QStringLiteral("Profile"))));
}

// Pushing a page or showing a dialog returns a task for the route's result. The openers are plain
// functions that can't await it and have no use for the result, so the task is moved into
// detachTask.
void ignore(QCoro::Task<RouteResult> task)
{
    detachTask(std::move(task), QStringLiteral("gallery"));
}

// Loading state and floating button are both constructor properties here, so the entry needs no
// open function to reach this state.
QWidget *busyScaffold(const GalleryContext &)
{
    auto *start = new CommonButton(QStringLiteral("Start"), ButtonStyle::filled);
    start->setLeadingIcon(CommonIcon::add);
    return new Navigator(new CommonScaffold(sampleList(12, QStringLiteral("Node")),
                                            {.title = QStringLiteral("Busy page with a floating button"),
                                             .actions = {namedIconButton(CommonIcon::refresh, QStringLiteral("Refresh"))},
                                             .isLoading = true,
                                             .floatingActionButton = start}));
}

void openPage(QWidget *root, const GalleryContext &context)
{
    auto *page = new BaseScaffold(QStringLiteral("Settings"), {namedIconButton(CommonIcon::edit, QStringLiteral("Edit"))},
                                  sampleList(10, QStringLiteral("Option")));
    // The page goes over whatever route is on top at this moment, and the view mode comes from the
    // context, so the same entry can be built for different modes.
    ignore(BaseNavigator::push(navigatorOf(root)->topRoute(), page, context.viewMode));
}

void openSheet(QWidget *root, const GalleryContext &context)
{
    // Unlike the page above, the sheet is passed as a builder and not as a finished widget. The
    // lambda captures nothing, so it stays valid even if it is called after this function has
    // returned.
    ignore(showSheet(
        navigatorOf(root)->topRoute(),
        [](QWidget *) { return new AdaptiveSheetScaffold(QStringLiteral("Add card"), sampleList(6, QStringLiteral("Card"))); },
        context.viewMode));
}

void openInput(QWidget *root, const GalleryContext &)
{
    // The suffix is a property of its own and not part of the value. The value has 21 characters,
    // well inside the limit of 40.
    auto *dialog = new InputDialog({.title = QStringLiteral("Rename profile"),
                                    .value = QStringLiteral("Marigold subscription"),
                                    .suffixText = QStringLiteral(".yaml"),
                                    .labelText = QStringLiteral("Name"),
                                    .resetValue = QStringLiteral("Default"),
                                    .maxLength = 40});
    ignore(showDialogRoute(navigatorOf(root)->topRoute(), dialog));
}

void openAdd(QWidget *root, const GalleryContext &)
{
    // Only the key is prefilled. The value field is left without text, which is what the submit
    // below depends on.
    auto *dialog = new AddDialog(QStringLiteral("Add"), {.label = QStringLiteral("Value")},
                                 AddDialog::Field{.label = QStringLiteral("Key"), .value = QStringLiteral("dns.enable")});
    ignore(showDialogRoute(navigatorOf(root)->topRoute(), dialog));
    // Submitting comes after the dialog has been given to its route, so the message appears in a
    // dialog that is already up.
    dialog->submit(); // shows the empty-value message
}

void openOptions(QWidget *root, const GalleryContext &)
{
    // The current value is a QVariant holding the same string as the second option, so it has to
    // be changed together with this list. The lambda turns an option into its text.
    const QVariantList modes{QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct"),
                             QStringLiteral("Script"), QStringLiteral("Smart routing")};
    auto *dialog = new OptionsDialog(QStringLiteral("Mode"), modes, QVariant(QStringLiteral("Global")),
                                     [](const QVariant &v) { return v.toString(); });
    ignore(showDialogRoute(navigatorOf(root)->topRoute(), dialog));
}

// A plain request of the dialog host, in the kit's form.
void openMessage(QWidget *root, const GalleryContext &)
{
    // The task from showDialog is left running when this function returns, so the host has to
    // outlive the call; hence static. As one host serves every call, the navigator is set again
    // each time, before the request, or the dialog would go to the root of an earlier call.
    static QtDialogHost host;
    host.setNavigator(navigatorOf(root));
    // The literal ends in a space, which keeps the six copies apart when they are joined into one
    // long message.
    DialogRequest request{.title = QStringLiteral("Disclaimer"),
                          .message = QStringLiteral("This software is only used for non-commercial purposes such as "
                                                    "learning and exchange. ")
                                         .repeated(6),
                          .buttons = {{QStringLiteral("Exit"), false}, {QStringLiteral("Agree"), true}},
                          .dismissible = false};
    ignore(host.showDialog(std::move(request)));
}

const GalleryEntry kScaffold{QStringLiteral("scaffold"), 10, &busyScaffold};
// An entry holds a name, a number, the function that builds the root and, where there is a further
// step, the function that acts on that root. The openers here need a Navigator, which is why they
// are all paired with home.
const GalleryEntry kPage{QStringLiteral("page"), 11, &home, &openPage};
const GalleryEntry kSheet{QStringLiteral("sheet"), 20, &home, &openSheet};
const GalleryEntry kInput{QStringLiteral("dialog-input"), 30, &home, &openInput};
const GalleryEntry kAdd{QStringLiteral("dialog-add"), 31, &home, &openAdd};
const GalleryEntry kOptions{QStringLiteral("dialog-options"), 32, &home, &openOptions};
const GalleryEntry kMessage{QStringLiteral("dialog-message"), 33, &home, &openMessage};

} // namespace

} // namespace marigold::gallery
