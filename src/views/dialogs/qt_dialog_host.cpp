#include "views/dialogs/qt_dialog_host.h"

#include "common/common_print.h"
#include "common/completer.h"
#include "common/log_level.h"
#include "widgets/controls/common_button.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr int kContentWidth = 300;
constexpr int kHostContentMaxHeight = 200;

// Closes with a button's value; Escape and the window's close button dismiss
// it only when it is dismissible.
class PlainDialog final : public QDialog {
public:
    PlainDialog(QWidget *parent, bool dismissible) : QDialog(parent), _dismissible(dismissible) {}

    std::optional<QVariant> value;

    void reject() override
    {
        if (_dismissible)
            QDialog::reject();
    }

private:
    bool _dismissible;
};

// The text of a request, selectable, in a box 300 wide and at most 200 high
// that scrolls; in the kit's look (its font and scroll bar, over the card)
// when `kitStyle` holds.
QScrollArea *content(const DialogRequest &request, QWidget *parent, bool kitStyle)
{
    auto *text = new QLabel(request.message);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *scroll = new QScrollArea(parent);
    if (kitStyle) {
        followTextStyle(text, themedStyle(&TextTheme::labelLarge));
        BaseScrollBehavior::apply(scroll);
    }
    // Room for the bar that shows once the text is longer than the box, so
    // the text never runs under it (the bar is the sign that it scrolls).
    text->setFixedWidth(kContentWidth - scroll->verticalScrollBar()->sizeHint().width() - 6);
    scroll->setWidget(text);
    if (kitStyle) {
        // The card shows through (setting the widget made it opaque).
        scroll->viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
    }
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth);
    text->adjustSize();
    scroll->setFixedHeight(std::min(text->sizeHint().height() + 2, kHostContentMaxHeight));
    return scroll;
}

// A plain request in the kit's form: the text in the large label style,
// 300 wide and at most 200 high, scrolling; text buttons at the bottom edge.
CommonDialog *kitDialog(const DialogRequest &request)
{
    auto *dialog = new CommonDialog(request.title, content(request, nullptr, true));
    QList<QWidget *> actions;
    for (const DialogButton &button : request.buttons) {
        auto *push = new CommonButton(button.label);
        QObject::connect(push, &QAbstractButton::clicked, dialog, [dialog, value = button.value] { dialog->finish(value); });
        actions.append(push);
    }
    dialog->setActions(actions);
    return dialog;
}

} // namespace

void QtDialogHost::setNavigator(Navigator *navigator)
{
    _navigator = navigator;
    if (navigator)
        _window = navigator->window();
}

QCoro::Task<std::optional<QVariant>> QtDialogHost::showDialog(DialogRequest request)
{
    std::unique_ptr<QWidget> own(request.dialog);
    if (!_window || (own && !_navigator))
        throw NoDialogContextError();
    if (!_navigator)
        co_return co_await _showPlain(std::move(request));
    QWidget *given = own.release();
    CommonDialog *dialog = given ? qobject_cast<CommonDialog *>(given) : kitDialog(request);
    if (!dialog)
        dialog = new CommonDialog(QString(), given); // it closes itself through its route
    const DialogRouteOptions options{.dismissible = request.dismissible, .filter = request.filter};
    co_return co_await showDialogRoute(_navigator, dialog, options);
}

QCoro::Task<std::optional<QVariant>> QtDialogHost::_showPlain(DialogRequest request)
{
    auto *dialog = new PlainDialog(_window, request.dismissible);
    dialog->setObjectName(QStringLiteral("commonDialog"));
    dialog->setWindowTitle(request.title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    auto *title = new QLabel(request.title, dialog);
    QFont titleFont = title->font();
    // The theme hands out fonts sized in pixels, whose point size reads -1.
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(qRound(titleFont.pixelSize() * 1.4));
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(content(request, dialog, false));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const DialogButton &button : request.buttons) {
        auto *push = new QPushButton(button.label, dialog);
        push->setAutoDefault(false);
        QObject::connect(push, &QPushButton::clicked, dialog, [dialog, value = button.value] {
            dialog->value = value;
            dialog->accept();
        });
        buttons->addWidget(push);
    }
    layout->addLayout(buttons);

    Completer<std::optional<QVariant>> closed;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, closed]() mutable {
        if (!closed.isCompleted())
            closed.complete(dialog->value);
        dialog->deleteLater();
    });
    // The window may go (and the dialog with it) before an answer.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable {
        if (!closed.isCompleted())
            closed.complete(std::nullopt);
    });
    dialog->open();
    co_return co_await closed;
}

void QtDialogHost::showNotifier(const QString &text, std::optional<NotifierAction> action)
{
    if (_queue) {
        _queue(text, std::move(action));
        return;
    }
    commonPrint().log(QStringLiteral("notice: %1").arg(text));
}

QList<QDialog *> QtDialogHost::openDialogs() const
{
    QList<QDialog *> open;
    if (!_window)
        return open;
    for (QDialog *dialog : _window->findChildren<QDialog *>(QStringLiteral("commonDialog"))) {
        if (dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

} // namespace marigold
