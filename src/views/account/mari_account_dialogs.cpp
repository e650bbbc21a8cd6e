/*
 * Three dialogs work on one shared account state, which each watches and redraws from in its
 * _refresh. Buttons and the Enter key start coroutines that call the account action and, when it
 * returns, close the dialog with finish. A dialog may be destroyed while such a coroutine waits,
 * so each takes a LifeGuard beforehand and asks it before touching members again. The show
 * functions at the end create a dialog, hand it to the dialog service and reduce its answer to a
 * bool.
 */
#include "views/account/mari_account_dialogs.h"

#include "actions/dialog_service.h"
#include "actions/mari_account_action.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/account_providers.h"
#include "state/container.h"
#include "views/account/account_parts.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/text_field.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr int kFieldSpacing = 12;

std::optional<QString> requiredPassword(const QString &text)
{
    // Not trimmed, unlike the e-mail check: a password made of spaces is accepted as typed.
    if (text.isEmpty())
        return currentAppLocalizations().passwordRequired();
    return std::nullopt;
}

CommonTextField *secretField(const QString &name, const QString &label, Validator validator)
{
    auto *field = new CommonTextField({.labelText = label, .validator = std::move(validator), .obscureText = true});
    field->setObjectName(name);
    return field;
}

// A dialog's error line: small, in the error colour, shown only with a text.
QLabel *errorLine(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    followTextStyle(label, themedStyle(&TextTheme::bodySmall, &SchemeColors::error));
    label->hide();
    return label;
}

// A missing error and an empty one are treated alike: both clear the line and hide it.
void showError(QLabel *label, const std::optional<QString> &error)
{
    const QString text = error.value_or(QString());
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

// Lays the children out from top to bottom in the order given; the layout makes them children of
// the returned widget.
QWidget *column(const QList<QWidget *> &children)
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kFieldSpacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return body;
}

CommonButton *dialogButton(const QString &name, const QString &text)
{
    auto *button = new CommonButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

// Reads the container on every call. After a co_await the state may have changed, so ask again
// there instead of keeping an earlier result.
const MariAccountState &accountOf(StateContainer &container)
{
    return container.read(mariAccountStateProvider);
}

} // namespace

MariAccountLoginDialog::MariAccountLoginDialog(StateContainer &container, std::optional<QString> initialEmail,
                                               QWidget *parent)
    : CommonDialog(currentAppLocalizations().loginMarigold(), nullptr, {}, std::nullopt, parent)
    , _container(container)
    , _error(errorLine(QStringLiteral("loginError")))
{
    setObjectName(QStringLiteral("mariAccountLoginDialog"));
    const AppLocalizations l = currentAppLocalizations();
    _email = new CommonTextField({.text = initialEmail.value_or(QString()),
                                  .labelText = l.email(),
                                  .validator = [](const QString &text) -> std::optional<QString> {
                                      // Trimmed as submit() trims it, so an address of spaces
                                      // counts as missing. "abc" is invalid and "a@b" passes,
                                      // since only the @ is looked for.
                                      if (text.trimmed().isEmpty())
                                          return currentAppLocalizations().emailRequired();
                                      if (!text.contains(QLatin1Char('@')))
                                          return currentAppLocalizations().emailInvalid();
                                      return std::nullopt;
                                  }});
    _email->setObjectName(QStringLiteral("loginEmail"));
    _password = secretField(QStringLiteral("loginPassword"), l.password(), requiredPassword);
    setContent(column({_email, _password, _error}));

    _cancel = dialogButton(QStringLiteral("loginCancel"), l.cancel());
    _submit = dialogButton(QStringLiteral("loginSubmit"), l.login());
    setActions({_cancel, _submit});

    connect(_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(_submit, &QAbstractButton::clicked, this, [this] { detachTask(submit(), QStringLiteral("login")); });
    connect(_email, &CommonTextField::submitted, _password, [this] { _password->setFocus(Qt::TabFocusReason); });
    connect(_password, &CommonTextField::submitted, this, [this] { detachTask(submit(), QStringLiteral("login")); });
    // The route puts the focus here once the dialog is in place.
    if (!initialEmail.value_or(QString()).isEmpty())
        setFocusProxy(_password);

    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &next) { _refresh(next); });
    // The watch above reports changes; this call draws the state as it stands at opening,
    // including an error it already holds.
    _refresh(accountOf(container));
}

// The error comes from the shared state, so a failed sign-in shows up here through the watch and
// submit() need not handle it. Cancel is disabled too while the account is loading.
void MariAccountLoginDialog::_refresh(const MariAccountState &state)
{
    showError(_error, state.error);
    _cancel->setEnabled(!state.isLoading);
    _submit->setEnabled(!state.isLoading);
    _submit->setBusy(state.isLoading);
}

QCoro::Task<void> MariAccountLoginDialog::submit()
{
    // The buttons are disabled meanwhile; Enter in the password field must
    // not start a second sign-in either.
    if (accountOf(_container).isLoading)
        co_return;
    // Both fields are validated before either result is tested; joined in one && expression, an
    // invalid e-mail would skip the password check.
    const bool emailValid = _email->validate();
    const bool passwordValid = _password->validate();
    if (!emailValid || !passwordValid)
        co_return;
    // Taken before the co_await, because this may be gone afterwards. The e-mail and password are
    // copied into locals of the coroutine for the call, the password untrimmed.
    const LifeGuard life = _life.guard();
    const QString email = _email->text().trimmed();
    const QString password = _password->text();
    const bool signedIn = co_await mariAccountAction(_container).loginAndSync(email, password);
    // After a failure the dialog stays open for another try. finish() uses the dialog and so needs
    // the guard's consent.
    if (signedIn && life.alive())
        finish(true);
}

MariAccountChangePasswordDialog::MariAccountChangePasswordDialog(StateContainer &container, QWidget *parent)
    : CommonDialog(currentAppLocalizations().changePassword(), nullptr, {}, std::nullopt, parent)
    , _container(container)
    , _error(errorLine(QStringLiteral("changePasswordError")))
{
    setObjectName(QStringLiteral("mariAccountChangePasswordDialog"));
    const AppLocalizations l = currentAppLocalizations();
    _old = secretField(QStringLiteral("oldPassword"), l.oldPassword(), requiredPassword);
    _new = secretField(QStringLiteral("newPassword"), l.newPassword(), requiredPassword);
    // Compared as typed: a trailing space is a different password.
    _confirm = secretField(QStringLiteral("confirmNewPassword"), l.confirmNewPassword(),
                             [this](const QString &text) -> std::optional<QString> {
                                 // Checked first, because an empty confirmation would equal an
                                 // empty new password and pass the comparison below. _new is read
                                 // when the validator runs, so the comparison uses its text at
                                 // that moment.
                                 if (std::optional<QString> missing = requiredPassword(text))
                                     return missing;
                                 if (text != _new->text())
                                     return currentAppLocalizations().newPasswordMismatch();
                                 return std::nullopt;
                             });
    setContent(column({_old, _new, _confirm, _error}));

    _cancel = dialogButton(QStringLiteral("changePasswordCancel"), l.cancel());
    _submit = dialogButton(QStringLiteral("changePasswordSubmit"), l.changePassword());
    setActions({_cancel, _submit});

    connect(_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
    connect(_submit, &QAbstractButton::clicked, this, [this] { detachTask(submit(), QStringLiteral("changePassword")); });
    connect(_old, &CommonTextField::submitted, _new, [this] { _new->setFocus(Qt::TabFocusReason); });
    connect(_new, &CommonTextField::submitted, _confirm, [this] { _confirm->setFocus(Qt::TabFocusReason); });
    connect(_confirm, &CommonTextField::submitted, this,
            [this] { detachTask(submit(), QStringLiteral("changePassword")); });

    // The states passed in are ignored, since _refresh() needs _submitting as well and reads the
    // account through _busy().
    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &) { _refresh(); });
    _refresh();
}

// _submitting covers this dialog's own attempt from start to end, even at moments when the shared
// state is not loading; isLoading covers work started elsewhere.
bool MariAccountChangePasswordDialog::_busy() const
{
    return _submitting || accountOf(_container).isLoading;
}

// Leaves the error line alone, unlike the login dialog: only submit() writes it, so an error
// already in the shared state does not appear when the dialog opens.
void MariAccountChangePasswordDialog::_refresh()
{
    const bool busy = _busy();
    _cancel->setEnabled(!busy);
    _submit->setEnabled(!busy);
    _submit->setBusy(busy);
}

QCoro::Task<void> MariAccountChangePasswordDialog::submit()
{
    if (_busy())
        co_return;
    bool valid = _old->validate();
    // validate() stands to the left of && so that it runs even when an earlier field has failed.
    // With an empty old password all three fields are still checked and valid stays false.
    valid = _new->validate() && valid;
    valid = _confirm->validate() && valid;
    if (!valid)
        co_return;
    // Set before _refresh(), which reads it to disable the buttons. The error of the last attempt
    // is cleared at the same time.
    _submitting = true;
    showError(_error, std::nullopt);
    _refresh();
    const LifeGuard life = _life.guard();
    const QString newPassword = _new->text();
    const QString oldPassword = _old->text();
    // The new password goes first. Both arguments are QStrings, so the compiler would not notice a
    // swap.
    const bool changed = co_await mariAccountAction(_container).changePassword(newPassword, oldPassword);
    // Nothing of the dialog may be used between the co_await and this check.
    if (!life.alive())
        co_return;
    const MariAccountState &state = accountOf(_container);
    // _submitting stays true on this path, so a further Enter returns at once from submit() while
    // the dialog closes.
    if (changed || !state.isLoggedIn) {
        finish(changed);
        co_return;
    }
    // Must come before _refresh(), or the buttons would stay disabled and the user could not try
    // again.
    _submitting = false;
    showError(_error, state.error);
    _refresh();
}

MariAccountManageDialog::MariAccountManageDialog(StateContainer &container, QWidget *parent)
    : CommonDialog(currentAppLocalizations().marigoldAccount(), nullptr, {}, std::nullopt, parent)
    , _container(container)
{
    setObjectName(QStringLiteral("mariAccountManageDialog"));
    const AppLocalizations l = currentAppLocalizations();
    QList<QWidget *> rows;
    // The lines start empty and _refresh() fills them by index from 0 to 4, so the count here and
    // the indexes there must change together.
    for (int i = 0; i < 5; ++i) {
        auto *line = new AccountInfoLine(QString(), QString());
        _lines.append(line);
        rows.append(line);
    }
    auto *body = column(rows);
    // Replaces the spacing of 12 set by column(). Each line has margins of 4 above and below, so
    // the distance between two lines' contents is 4 + 4 + 4 = 12.
    body->layout()->setSpacing(4);
    setContent(body);

    _refreshButton = dialogButton(QStringLiteral("manageRefresh"), l.refresh());
    _logoutButton = dialogButton(QStringLiteral("manageLogout"), l.logout());
    auto *confirm = dialogButton(QStringLiteral("manageConfirm"), l.confirm());
    setActions({_refreshButton, _logoutButton, confirm});
    // The guard limits only the success notice: a sync still under way when the dialog is
    // destroyed ends without one.
    connect(_refreshButton, &QAbstractButton::clicked, this, [this] { detachTask(syncAccountFrom(&_container, _life.guard()), QStringLiteral("sync")); });
    connect(_logoutButton, &QAbstractButton::clicked, this, [this] { detachTask(_logout(), QStringLiteral("logout")); });
    // This button is not kept in a member and _refresh() never disables it, so the dialog can be
    // closed while the account is loading.
    connect(confirm, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });

    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &next) { _refresh(next); });
    _refresh(accountOf(container));
}

// Sets the labels along with the values, so both are in the language current at the time of the
// call.
void MariAccountManageDialog::_refresh(const MariAccountState &state)
{
    const AppLocalizations l = currentAppLocalizations();
    const QString email = state.email.value_or(QString());
    // Shows a dash for a missing e-mail, where accountName() would give the signed-in phrase.
    _lines[0]->setTexts(l.account(), email.isEmpty() ? QStringLiteral("-") : email);
    _lines[1]->setTexts(l.plan(), accountPlanText(state.subscribe));
    _lines[2]->setTexts(l.traffic(), accountTrafficText(state.subscribe));
    _lines[3]->setTexts(l.expires(), accountExpireText(state.subscribe));
    _lines[4]->setTexts(l.lastSync(), accountDateText(state.lastSyncAt));
    _refreshButton->setEnabled(!state.isLoading);
    _logoutButton->setEnabled(!state.isLoading);
}

QCoro::Task<void> MariAccountManageDialog::_logout()
{
    const LifeGuard life = _life.guard();
    // No result is looked at: the dialog closes once the action returns, provided it still exists.
    co_await mariAccountAction(_container).logout();
    if (life.alive())
        finish(std::nullopt);
}

namespace {

// True only when the dialog closed with true.
QCoro::Task<bool> answeredTrue(QPointer<QWidget> context, CommonDialog *dialog, bool dismissible)
{
    // The dialog was created without a parent and has not been handed to the service yet, so it
    // must be deleted here when the window is gone.
    if (!context) {
        delete dialog;
        co_return false;
    }
    DialogRequest request;
    request.dialog = dialog;
    request.dismissible = dismissible;
    const std::optional<QVariant> answer = co_await dialogService().showCommonDialog(std::move(request));
    // No answer and an answer of false both give false: finish(std::nullopt) and finish(false)
    // look the same to the caller.
    co_return answer && answer->toBool();
}

} // namespace

QCoro::Task<bool> showMariAccountLoginDialog(StateContainer *container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail)
{
    // Not a coroutine itself: it creates the dialog at once and returns the task of answeredTrue,
    // which deletes the dialog again if the context is null.
    return answeredTrue(context, new MariAccountLoginDialog(*container, std::move(initialEmail)), true);
}

QCoro::Task<bool> showMariAccountChangePasswordDialog(StateContainer *container, QPointer<QWidget> context)
{
    return answeredTrue(context, new MariAccountChangePasswordDialog(*container), false);
}

QCoro::Task<void> showMariAccountManageDialog(StateContainer *container, QPointer<QWidget> context)
{
    // Named first: g++ 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<bool> shown = answeredTrue(std::move(context), new MariAccountManageDialog(*container), true);
    // The bool is dropped, as the manage dialog only ever finishes without an answer. Awaiting the
    // task makes the caller wait until the dialog has closed.
    co_await std::move(shown);
}

} // namespace marigold
