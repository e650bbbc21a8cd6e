#pragma once

// The account tab's page, its signed-out placeholder, and the account row of
// the settings lists.

#include "common/lifetime.h"
#include "models/mari_account.h"
#include "views/common/titled_page.h"
#include "widgets/lists/list_item.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace marigold {

class AccountErrorRow;
class CommonButton;
class StateContainer;

// Invites the user to sign in; the button waits while the session is restored.
class MariAccountProfilesPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit MariAccountProfilesPlaceholder(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] CommonButton *signInButton() const { return _button; }
    [[nodiscard]] QLabel *errorLabel() const { return _error; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    StateContainer &_container;
    QLabel *_title;
    QLabel *_description;
    QLabel *_error;
    CommonButton *_button;
};

// The signed-in account's figures and the service's actions; the placeholder
// while nobody is signed in or the sign-in is being restored.
class MariAccountPage : public TitledPage {
    Q_OBJECT
public:
    explicit MariAccountPage(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] MariAccountProfilesPlaceholder *placeholder() const { return _placeholder; }
    // Shown only while signed in.
    [[nodiscard]] QScrollArea *accountList() const { return _list; }

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Rows {
        ListItem *account = nullptr;
        ListItem *plan = nullptr;
        ListItem *traffic = nullptr;
        ListItem *expires = nullptr;
        ListItem *lastSync = nullptr;
        QWidget *errorDivider = nullptr;
        AccountErrorRow *error = nullptr;
        ListItem *refresh = nullptr;
        ListItem *changePassword = nullptr;
        ListItem *logout = nullptr;
    };

    void _buildList();
    void _refresh();
    QCoro::Task<void> _changePassword();
    QCoro::Task<void> _logout();

    StateContainer &_container;
    QStackedWidget *_stack;
    MariAccountProfilesPlaceholder *_placeholder;
    QScrollArea *_list = nullptr;
    Rows _rows;
    // The refresh row's end as drawn: a spinner (true) or a chevron.
    std::optional<bool> _shownLoading;
    Lifetime _life;
};

// The one-row summary of the account that the settings lists put first; opens
// the manage dialog when signed in, the sign-in dialog otherwise.
class MariAccountSettingItem : public ListItem {
    Q_OBJECT
public:
    explicit MariAccountSettingItem(StateContainer &container, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    QCoro::Task<void> _open();

    StateContainer &_container;
    std::optional<bool> _shownLoading;
};

} // namespace marigold
