#pragma once

// The account's dialogs: sign in, change the password, and the signed-in
// account's figures with refresh and sign-out.

#include "common/lifetime.h"
#include "models/mari_account.h"
#include "widgets/frame/common_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;

namespace marigold {

class AccountInfoLine;
class CommonButton;
class CommonTextField;
class StateContainer;

class MariAccountLoginDialog : public CommonDialog {
    Q_OBJECT
public:
    // Typing starts in the password field when the e-mail is given.
    MariAccountLoginDialog(StateContainer &container, std::optional<QString> initialEmail, QWidget *parent = nullptr);

    [[nodiscard]] CommonTextField *emailField() const { return _email; }
    [[nodiscard]] CommonTextField *passwordField() const { return _password; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] CommonButton *submitButton() const { return _submit; }
    [[nodiscard]] CommonButton *cancelButton() const { return _cancel; }

    // Checks the fields and signs in; closes with true once signed in.
    QCoro::Task<void> submit();

private:
    void _refresh(const MariAccountState &state);

    StateContainer &_container;
    CommonTextField *_email;
    CommonTextField *_password;
    QLabel *_error;
    CommonButton *_cancel;
    CommonButton *_submit;
    Lifetime _life;
};

// Only its buttons close it.
class MariAccountChangePasswordDialog : public CommonDialog {
    Q_OBJECT
public:
    explicit MariAccountChangePasswordDialog(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] CommonTextField *oldPasswordField() const { return _old; }
    [[nodiscard]] CommonTextField *newPasswordField() const { return _new; }
    [[nodiscard]] CommonTextField *confirmField() const { return _confirm; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }
    [[nodiscard]] CommonButton *submitButton() const { return _submit; }
    [[nodiscard]] CommonButton *cancelButton() const { return _cancel; }

    // Closes with true once changed (the session has ended then), with false
    // when the attempt ended the session; otherwise shows why and stays.
    QCoro::Task<void> submit();

private:
    [[nodiscard]] bool _busy() const;
    void _refresh();

    StateContainer &_container;
    CommonTextField *_old;
    CommonTextField *_new;
    CommonTextField *_confirm;
    QLabel *_error;
    CommonButton *_cancel;
    CommonButton *_submit;
    bool _submitting = false;
    Lifetime _life;
};

class MariAccountManageDialog : public CommonDialog {
    Q_OBJECT
public:
    explicit MariAccountManageDialog(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] QList<AccountInfoLine *> lines() const { return _lines; }

private:
    void _refresh(const MariAccountState &state);
    QCoro::Task<void> _logout();

    StateContainer &_container;
    QList<AccountInfoLine *> _lines;
    CommonButton *_refreshButton;
    CommonButton *_logoutButton;
    Lifetime _life;
};

// True once signed in through the dialog; false when it was cancelled or
// dismissed, or there is no window.
QCoro::Task<bool> showMariAccountLoginDialog(StateContainer *container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail = std::nullopt);
// True once the password was changed.
QCoro::Task<bool> showMariAccountChangePasswordDialog(StateContainer *container, QPointer<QWidget> context);
QCoro::Task<void> showMariAccountManageDialog(StateContainer *container, QPointer<QWidget> context);

} // namespace marigold
