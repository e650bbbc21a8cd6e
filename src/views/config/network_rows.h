#pragma once

// The network and TUN rows, shown by the network screen and also by the tools
// hub (TUN, system proxy), the TUN sheet and the dashboard's sheets.

#include <QCoroTask>

class QWidget;

namespace marigold {

class StateContainer;

// The tools hub shows it with an icon, as its other rows.
[[nodiscard]] QWidget *systemProxyItem(StateContainer &container, bool withIcon = false);
[[nodiscard]] QWidget *bypassDomainItem(StateContainer &container);
// The plain form flips TUN on a tap anywhere; the tools form flips it only
// from its switch, and a tap on the row opens the TUN sheet instead.
[[nodiscard]] QWidget *tunItem(StateContainer &container, bool toolsForm = false);
[[nodiscard]] QWidget *autoSetSystemDnsItem(StateContainer &container);
[[nodiscard]] QWidget *tunStackItem(StateContainer &container);
[[nodiscard]] QWidget *vpnItem(StateContainer &container);
[[nodiscard]] QWidget *vpnSystemProxyItem(StateContainer &container);

// The TUN sheet's content: TUN, auto set system DNS and the stack.
[[nodiscard]] QWidget *tunSheet(StateContainer &container);
// Opens it from `context` in the form of the current view mode.
QCoro::Task<void> showTunSheet(QWidget *context, StateContainer *container);

} // namespace marigold
