#pragma once

// The account's figures as texts, and the small rows that show them on the
// account page and in the account dialogs.

#include "common/lifetime.h"
#include "models/mari_account.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace marigold {

class ListItem;
class StateContainer;

// u + d against the quota ("1.5GB / 100GB"); "-" without a subscription or a quota.
[[nodiscard]] QString accountTrafficText(const std::optional<MariSubscribe> &subscribe);
// The local date of the expiry; "No expiration" without one.
[[nodiscard]] QString accountExpireText(const std::optional<MariSubscribe> &subscribe);
// The plan's name trimmed; "-" when blank or without a subscription.
[[nodiscard]] QString accountPlanText(const std::optional<MariSubscribe> &subscribe);
// yyyy-MM-dd; "-" without a date.
[[nodiscard]] QString accountDateText(const std::optional<QDateTime> &dateTime);
// The e-mail, else "Signed in".
[[nodiscard]] QString accountName(const MariAccountState &state);
// "Restoring sign-in", "Not signed in", or the e-mail, plan and traffic that
// say something, joined by " · ".
[[nodiscard]] QString accountSubtitle(const MariAccountState &state);

// Refreshes the subscription (the action tells of a failure); says it worked
// when the screen that asked is still there.
QCoro::Task<void> syncAccountFrom(StateContainer *container, LifeGuard asker);

// A row of a label and its value trimmed ("-" when blank).
[[nodiscard]] ListItem *accountInfoItem(const QString &label, const std::optional<QString> &value);
void setAccountInfoValue(ListItem *item, const QString &label, const std::optional<QString> &value);

// What ends a row that opens something: a small spinner while the account is
// busy, else a chevron.
[[nodiscard]] QWidget *accountRowTrailing(bool loading);

// A label in a column 72 wide, the value in the rest, both aligned at the top.
class AccountInfoLine : public QWidget {
    Q_OBJECT
public:
    AccountInfoLine(const QString &label, const QString &value, QWidget *parent = nullptr);

    void setTexts(const QString &label, const QString &value);
    [[nodiscard]] QString value() const;

private:
    QLabel *_label;
    QLabel *_value;
};

// An error text with its icon, both in the error colour.
class AccountErrorRow : public QWidget {
    Q_OBJECT
public:
    explicit AccountErrorRow(QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const;

private:
    QLabel *_text;
};

} // namespace marigold
