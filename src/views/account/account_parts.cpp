/*
 * Turns the account state into display texts and builds the small rows that show them. The text
 * functions hold no state: each takes an optional part of the account and falls back to a dash or
 * a localized phrase. accountSubtitle combines several of them and leaves out those with nothing
 * to say. syncAccountFrom is the only one that acts on the account.
 */
#include "views/account/account_parts.h"

#include "actions/dialog_service.h"
#include "actions/mari_account_action.h"
#include "common/extensions.h"
#include "l10n/app_localizations.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/controls/icon_view.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>

namespace marigold {

namespace {

// More than a display text: accountSubtitle compares against it to drop parts, so a fallback
// spelled differently would turn up in the subtitle.
const QString kNoValue = QStringLiteral("-");
constexpr int kInfoLabelWidth = 72;
constexpr double kRowSpinnerSize = 18;

QLabel *wrappingLabel(const QString &text, ThemedTextStyle style)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // Plain text keeps a value that contains markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    followTextStyle(label, std::move(style));
    return label;
}

} // namespace

QString accountTrafficText(const std::optional<MariSubscribe> &subscribe)
{
    if (!subscribe || subscribe->transferEnable == 0)
        return kNoValue;
    // Both counters become doubles before the addition, so the sum cannot wrap as an integer
    // might.
    return traffic(double(subscribe->u) + double(subscribe->d)).show() + QStringLiteral(" / ")
        + traffic(double(subscribe->transferEnable)).show();
}

QString accountExpireText(const std::optional<MariSubscribe> &subscribe)
{
    if (!subscribe || subscribe->expiredAt == 0)
        return currentAppLocalizations().unlimitedTime();
    // expiredAt counts seconds, not milliseconds.
    return showDate(QDateTime::fromSecsSinceEpoch(subscribe->expiredAt));
}

QString accountPlanText(const std::optional<MariSubscribe> &subscribe)
{
    return subscribe ? takeFirstValid(subscribe->plan.name, {kNoValue}) : kNoValue;
}

QString accountDateText(const std::optional<QDateTime> &dateTime)
{
    return dateTime ? showDate(*dateTime) : kNoValue;
}

QString accountName(const MariAccountState &state)
{
    return takeFirstValid(state.email, {currentAppLocalizations().loggedIn()});
}

QString accountSubtitle(const MariAccountState &state)
{
    const AppLocalizations l = currentAppLocalizations();
    // Asked before isLoggedIn, so that a state not yet initialized does not read as signed out.
    if (!state.initialized)
        return l.restoringLogin();
    if (!state.isLoggedIn)
        return l.notLoggedIn();
    QStringList parts;
    for (const QString &part : {accountName(state), state.subscribe ? state.subscribe->plan.name.trimmed() : QString(),
                                accountTrafficText(state.subscribe)}) {
        if (!part.isEmpty() && part != kNoValue)
            parts.append(part);
    }
    return parts.join(QStringLiteral(" · "));
}

// The guard is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<void> syncAccountFrom(StateContainer *container, LifeGuard asker)
{
    const bool synced = co_await mariAccountAction(*container).syncAccountProfile(false);
    if (synced && asker.alive())
        dialogService().showNotifier(currentAppLocalizations().syncSuccess());
}

ListItem *accountInfoItem(const QString &label, const std::optional<QString> &value)
{
    auto *item = new ListItem({.title = label, .subtitle = takeFirstValid(value, {kNoValue})});
    item->tile()->setAccessibleName(label);
    // Read back from the tile, so that the description matches what is shown, the dash included.
    // The subtitle has just been set and can be dereferenced.
    item->tile()->setAccessibleDescription(*item->tile()->subtitle());
    return item;
}

void setAccountInfoValue(ListItem *item, const QString &label, const std::optional<QString> &value)
{
    item->tile()->setTexts(label, takeFirstValid(value, {kNoValue}));
    item->tile()->setAccessibleName(label);
    item->tile()->setAccessibleDescription(*item->tile()->subtitle());
}

QWidget *accountRowTrailing(bool loading)
{
    if (loading)
        return new CommonCircleLoading(kRowSpinnerSize);
    return new CommonIconView(CommonIcon::chevronRight);
}

AccountInfoLine::AccountInfoLine(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
    , _label(wrappingLabel(label, themedStyle(&TextTheme::labelLarge, &SchemeColors::onSurfaceVariant)))
    , _value(wrappingLabel(value, themedStyle(&TextTheme::bodyMedium)))
{
    // A fixed width lines up the values of stacked lines; a longer label wraps.
    _label->setFixedWidth(kInfoLabelWidth);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(_label, 0, Qt::AlignTop);
    row->addWidget(_value, 1, Qt::AlignTop);
}

void AccountInfoLine::setTexts(const QString &label, const QString &value)
{
    _label->setText(label);
    _value->setText(value);
}

QString AccountInfoLine::value() const
{
    return _value->text();
}

AccountErrorRow::AccountErrorRow(QWidget *parent)
    : QWidget(parent), _text(wrappingLabel(QString(), themedStyle(&TextTheme::bodyMedium, &SchemeColors::error)))
{
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 24, 12);
    row->setSpacing(16);
    row->addWidget(new CommonIconView(CommonIcon::error, 24, &SchemeColors::error), 0, Qt::AlignTop);
    row->addWidget(_text, 1, Qt::AlignVCenter);
}

void AccountErrorRow::setText(const QString &text)
{
    _text->setText(text);
    // Set along with the text, so that the accessible name does not keep an earlier error.
    _text->setAccessibleName(text);
}

QString AccountErrorRow::text() const
{
    return _text->text();
}

} // namespace marigold
