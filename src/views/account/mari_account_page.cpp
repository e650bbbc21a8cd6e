/*
 * Draws the account page, its signed-out placeholder and the settings row from one shared value,
 * mariAccountStateProvider. Each of these widgets watches that provider and answers a change with
 * its own _refresh, which reads the whole state again instead of using the values passed to the
 * callback. Taps start coroutines through detachTask; these open dialogs or run an account action
 * and never write to the rows, so what they change becomes visible through the state. Rows are
 * built without their texts, so a _refresh has to follow their creation.
 */
#include "views/account/mari_account_page.h"

#include "actions/dialog_service.h"
#include "actions/mari_account_action.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/account_providers.h"
#include "state/container.h"
#include "views/account/account_parts.h"
#include "views/account/mari_account_dialogs.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/icon_view.h"
#include "widgets/frame/app_bar.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr int kPlaceholderWidth = 360;
constexpr double kPlaceholderIconSize = 72;

// Returns a reference, not a copy. Callers take what they need at once and ask again after a
// co_await, as _changePassword does.
const MariAccountState &accountState(StateContainer &container)
{
    return container.read(mariAccountStateProvider);
}

QLabel *centredLabel(const QString &name, ThemedTextStyle style)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    // Qt would otherwise guess the format, and an error message that happens to contain tags would
    // be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    followTextStyle(label, std::move(style));
    return label;
}

// The row starts without a title; _refresh supplies it through setRowTitle. A null `trailing`
// leaves the row's end empty until something such as followLoading sets it.
ListItem *serviceRow(const QString &name, CommonIcon icon, QWidget *trailing, std::function<void()> onTap)
{
    auto *row = new ListItem({.leading = new CommonIconView(icon), .trailing = trailing, .onTap = std::move(onTap)});
    row->setObjectName(name);
    return row;
}

void setRowTitle(ListItem *row, const QString &title, std::optional<QString> subtitle = std::nullopt)
{
    row->tile()->setTexts(title, subtitle);
    row->tile()->setAccessibleName(title);
    // A missing subtitle is written as an empty description, so the one from an earlier call does
    // not linger for screen readers.
    row->tile()->setAccessibleDescription(subtitle.value_or(QString()));
}

// Swaps the row's end between spinner and chevron when the busy flag changed.
void followLoading(ListItem *row, std::optional<bool> &shown, bool loading)
{
    // An empty optional equals neither true nor false, so the first call always draws the end.
    // After that, `shown` = false with `loading` = false returns here and keeps the existing
    // widget.
    if (shown == loading)
        return;
    shown = loading;
    row->tile()->setTrailing(accountRowTrailing(loading));
}

} // namespace

MariAccountProfilesPlaceholder::MariAccountProfilesPlaceholder(StateContainer &container, QWidget *parent)
    : QWidget(parent)
    , _container(container)
    , _title(centredLabel(QStringLiteral("placeholderTitle"), themedStyle(&TextTheme::titleLarge)))
    , _description(centredLabel(QStringLiteral("placeholderDescription"),
                                themedStyle(&TextTheme::bodyMedium, &SchemeColors::onSurfaceVariant)))
    , _error(centredLabel(QStringLiteral("placeholderError"), themedStyle(&TextTheme::bodySmall, &SchemeColors::error)))
    , _button(new CommonButton(QString(), ButtonStyle::filled))
{
    setObjectName(QStringLiteral("mariAccountProfilesPlaceholder"));
    _button->setObjectName(QStringLiteral("accountSignIn"));
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *inner = new QWidget;
    inner->setMaximumWidth(kPlaceholderWidth);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new CommonIconView(CommonIcon::account, kPlaceholderIconSize, &SchemeColors::primary), 0,
                      Qt::AlignHCenter);
    column->addWidget(_title);
    column->addWidget(_description);
    column->addWidget(_error);
    column->addSpacing(8);
    column->addWidget(_button, 0, Qt::AlignHCenter);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(inner, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The dialog's result is not used: a successful sign-in reaches this widget as a state change.
    connect(_button, &QAbstractButton::clicked, this, [this] {
        detachTask(showMariAccountLoginDialog(&_container, this), QStringLiteral("login"));
    });
    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &) { _refresh(); });
    // The labels and the button were made without text, so they are filled once here instead of
    // waiting for the first change.
    _refresh();
}

void MariAccountProfilesPlaceholder::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

void MariAccountProfilesPlaceholder::_refresh()
{
    const MariAccountState &state = accountState(_container);
    const AppLocalizations l = currentAppLocalizations();
    _title->setText(l.loginMarigold());
    _description->setText(l.loginToSyncMarigold());
    // A missing error and an empty one are treated alike: both give an empty string, which hides
    // the label.
    const QString error = state.error.value_or(QString());
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // An uninitialized state counts as busy even when isLoading is false, so the button cannot be
    // pressed before the session has been looked up. With initialized = true and isLoading = false
    // it becomes the normal login button.
    const bool busy = !state.initialized || state.isLoading;
    _button->setText(busy ? l.restoringLogin() : l.login());
    _button->setAccessibleName(_button->text());
    _button->setLeadingIcon(CommonIcon::login);
    _button->setBusy(busy);
    _button->setEnabled(!busy);
    // The text may have changed length, so the layout is told to ask for the button's size again.
    _button->updateGeometry();
}

// The stack is created in the base call and fetched back from the scaffold. The static_cast is
// valid only while the body passed there is a QStackedWidget.
MariAccountPage::MariAccountPage(StateContainer &container, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().account(); }, new QStackedWidget, {}, parent)
    , _container(container)
    , _stack(static_cast<QStackedWidget *>(scaffold()->body()))
    , _placeholder(new MariAccountProfilesPlaceholder(container))
{
    setObjectName(QStringLiteral("mariAccountPage"));
    _stack->addWidget(_placeholder);
    // Must run before _refresh, which uses _list and the row pointers without checking them for
    // null.
    _buildList();
    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &) { _refresh(); });
    _refresh();
}

void MariAccountPage::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    // _list is null until _buildList has run, so an earlier event has nothing to replace.
    if (event->type() != QEvent::LanguageChange || !_list)
        return;
    // The section headers are drawn texts: the list is made again.
    const bool shown = _stack->currentWidget() == _list;
    // Removal makes the stack show another page, which is why `shown` was read first. It does not
    // delete the list, so that is requested separately, before _buildList overwrites the pointer.
    _stack->removeWidget(_list);
    _list->deleteLater();
    _buildList();
    if (shown)
        _stack->setCurrentWidget(_list);
    _refresh();
}

// Fills _rows and _list with new widgets, at construction and again on a language change. Pointers
// to the earlier rows must not be kept across a call.
void MariAccountPage::_buildList()
{
    // The new refresh row has nothing at its end yet. If false were still remembered and the state
    // was not loading, followLoading would return early and the chevron would be missing.
    _shownLoading.reset();
    Rows rows;
    auto info = [] { return accountInfoItem(QString(), std::nullopt); };
    rows.account = new ListItem({.leading = new CommonIconView(CommonIcon::account, 24, &SchemeColors::primary)});
    rows.account->setObjectName(QStringLiteral("accountSummary"));
    rows.plan = info();
    rows.traffic = info();
    rows.expires = info();
    rows.lastSync = info();
    rows.error = new AccountErrorRow;
    rows.error->setObjectName(QStringLiteral("accountError"));
    // The life guard is taken at the tap, not when the row is built, and goes with the task so it
    // can tell whether the page still exists.
    rows.refresh = serviceRow(QStringLiteral("accountRefresh"), CommonIcon::sync, nullptr,
                              [this] { detachTask(syncAccountFrom(&_container, _life.guard()), QStringLiteral("syncAccountProfile")); });
    rows.changePassword = serviceRow(QStringLiteral("accountChangePassword"), CommonIcon::lock,
                                     accountRowTrailing(false),
                                     [this] { detachTask(_changePassword(), QStringLiteral("changePassword")); });
    rows.logout = serviceRow(QStringLiteral("accountLogout"), CommonIcon::logout, nullptr,
                             [this] { detachTask(_logout(), QStringLiteral("logout")); });

    const AppLocalizations l = currentAppLocalizations();
    QList<QWidget *> items =
        generateSection({rows.account, rows.plan, rows.traffic, rows.expires, rows.lastSync, rows.error},
                        {.isFirst = true, .title = QStringLiteral("MARIGOLD")});
    // Takes the widget just before the error row as its divider: with the row at index 9, the
    // divider is at 8. This relies on generateSection placing a divider there, so the error row
    // must not become the first of its section.
    rows.errorDivider = items.at(items.indexOf(rows.error) - 1);
    items += generateSection({rows.refresh, rows.changePassword, rows.logout}, {.title = l.service()});
    _rows = rows;
    _list = generateListView(items);
    _list->setObjectName(QStringLiteral("accountList"));
    _stack->addWidget(_list);
    if (CommonAppBar *bar = scaffold()->builtAppBar()) {
        QScrollBar *scroll = _list->verticalScrollBar();
        // The connection ends when either the scroll bar or the app bar is destroyed, so a
        // replaced list stops driving the bar.
        connect(scroll, &QScrollBar::valueChanged, bar,
                [bar, scroll](int value) { bar->setScrolledUnder(value > scroll->minimum()); });
    }
}

void MariAccountPage::_refresh()
{
    const MariAccountState &state = accountState(_container);
    // Both flags are needed: a login flag seen before initialization still shows the placeholder.
    const bool signedIn = state.initialized && state.isLoggedIn;
    _stack->setCurrentWidget(signedIn ? static_cast<QWidget *>(_list) : _placeholder);
    // The hidden list keeps its old texts while signed out; they are overwritten on the refresh
    // that shows it again.
    if (!signedIn)
        return;
    const AppLocalizations l = currentAppLocalizations();
    setRowTitle(_rows.account, accountName(state), accountSubtitle(state));
    setAccountInfoValue(_rows.plan, l.plan(), state.subscribe ? std::optional(state.subscribe->plan.name) : std::nullopt);
    setAccountInfoValue(_rows.traffic, l.traffic(), accountTrafficText(state.subscribe));
    setAccountInfoValue(_rows.expires, l.expiresAt(), accountExpireText(state.subscribe));
    setAccountInfoValue(_rows.lastSync, l.lastSync(), accountDateText(state.lastSyncAt));
    const QString error = state.error.value_or(QString());
    _rows.error->setText(error);
    _rows.error->setVisible(!error.isEmpty());
    // The divider goes with the error row, or a line would be left with nothing beneath it.
    _rows.errorDivider->setVisible(!error.isEmpty());

    setRowTitle(_rows.refresh, state.isLoading ? l.refreshing() : l.refreshSubscription());
    followLoading(_rows.refresh, _shownLoading, state.isLoading);
    setRowTitle(_rows.changePassword, l.changePassword());
    setRowTitle(_rows.logout, l.logout());
    // While loading, none of the three actions can be started from here, so a refresh, a password
    // change and a logout do not overlap through these rows.
    for (ListItem *row : {_rows.refresh, _rows.changePassword, _rows.logout})
        row->setEnabled(!state.isLoading);
}

QCoro::Task<void> MariAccountPage::_changePassword()
{
    // Taken before the first wait, because the page can be destroyed while a dialog is open and
    // `this` could then no longer be asked.
    const LifeGuard life = _life.guard();
    StateContainer *container = &_container;
    // Copied before the wait, so the sign-in dialog can be given the address even if the state has
    // dropped it by then.
    const std::optional<QString> email = accountState(_container).email;
    // Each dialog's task is named first: g++ 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<bool> asked = showMariAccountChangePasswordDialog(container, this);
    const bool changed = co_await std::move(asked);
    // Past this point `this` is used as a dialog parent, so a destroyed page ends the task here.
    if (!life.alive())
        co_return;
    if (changed)
        dialogService().showNotifier(currentAppLocalizations().passwordChangedRelogin());
    // Three outcomes: a changed password gives the notice and then the sign-in dialog; no change
    // but a lost login gives the dialog alone; no change while still logged in does nothing.
    if (changed || !accountState(*container).isLoggedIn) {
        QCoro::Task<bool> signIn = showMariAccountLoginDialog(container, this, email);
        co_await std::move(signIn);
    }
}

QCoro::Task<void> MariAccountPage::_logout()
{
    const LifeGuard life = _life.guard();
    co_await mariAccountAction(_container).logout();
    // The logout itself runs to its end whether or not the page survives; only the notice depends
    // on the page.
    if (life.alive())
        dialogService().showNotifier(currentAppLocalizations().logoutSuccess());
}

// The tap handler captures `this` while the base is still being built, and _container is set after
// the base, so the handler must not run before construction ends.
MariAccountSettingItem::MariAccountSettingItem(StateContainer &container, QWidget *parent)
    : ListItem({.leading = new CommonIconView(CommonIcon::account),
                .onTap = [this] { detachTask(_open(), QStringLiteral("account")); }},
               parent)
    , _container(container)
{
    setObjectName(QStringLiteral("mariAccountSettingItem"));
    container.watchWith(this, mariAccountStateProvider,
                        [this](const MariAccountState &, const MariAccountState &) { _refresh(); });
    _refresh();
}

void MariAccountSettingItem::changeEvent(QEvent *event)
{
    ListItem::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

// Title, subtitle and end are all set here, so a language change needs only this call and no
// rebuilding, unlike the page's list.
void MariAccountSettingItem::_refresh()
{
    const MariAccountState &state = accountState(_container);
    setRowTitle(this, currentAppLocalizations().marigoldAccount(), accountSubtitle(state));
    followLoading(this, _shownLoading, state.isLoading);
}

// No life guard is needed, since no member is touched after either wait. The branch is chosen
// once, at the tap; a login change while the dialog is open does not switch it.
QCoro::Task<void> MariAccountSettingItem::_open()
{
    StateContainer *container = &_container;
    if (accountState(_container).isLoggedIn) {
        QCoro::Task<void> manage = showMariAccountManageDialog(container, this);
        co_await std::move(manage);
    } else {
        QCoro::Task<bool> signIn = showMariAccountLoginDialog(container, this);
        co_await std::move(signIn);
    }
}

} // namespace marigold
