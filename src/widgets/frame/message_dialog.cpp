/*
 * Builds a dialog around a selectable message, with a confirm button and, if wanted, a cancel
 * button before it. Each button answers through finish(), and the order of the list is the order
 * in the row.
 */
#include "widgets/frame/message_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/controls/common_button.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>

namespace marigold {

MessageDialog::MessageDialog(const QString &title, const QString &message, bool cancelable, QWidget *parent)
    : CommonDialog(title, nullptr, {}, std::nullopt, parent)
{
    auto *text = new QLabel(message);
    // Wrapping also makes the label's height depend on its width, which the base dialog's layout
    // asks for.
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    followTextStyle(text, themedStyle(&TextTheme::bodyMedium));
    setContent(text);
    QList<QWidget *> actions;
    if (cancelable) {
        auto *cancel = new CommonButton(AppLocalizations().cancel());
        connect(cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
        actions.append(cancel);
    }
    auto *confirm = new CommonButton(AppLocalizations().confirm());
    connect(confirm, &QAbstractButton::clicked, this, [this] { finish(true); });
    actions.append(confirm);
    setActions(actions);
}

} // namespace marigold
