#pragma once

// The rows of the basic configuration page. Each row follows one field of
// one setting cell and writes only that field, through the cell's update
// with a copy of the record; what reaches the running core and when is the
// core manager's business, not the rows'.

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace marigold {

class StateContainer;

// The user agents the UA row offers after Default (no value).
[[nodiscard]] QStringList userAgentOptions();

// What the keep-alive and test address dialogs say of a text; none when it
// may be stored.
[[nodiscard]] std::optional<QString> keepAliveIntervalError(const QString &text);
[[nodiscard]] std::optional<QString> testUrlError(const QString &text);

// The rows in their order with a divider between each two. Each row is
// named "config.<field>" (the account row "config.account").
[[nodiscard]] QList<QWidget *> generalItems(StateContainer &container);

} // namespace marigold
