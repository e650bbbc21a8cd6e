/*
 * Builds the tray menu as plain data from a state and a set of commands, and sends it with icon,
 * tool tip and title to the tray service. The menu is made anew for each update, with its checks
 * and arguments fixed at that moment, so a changed state shows only after another update. Updates
 * are coroutines that may overlap; each takes a guard from _life and gives up after a wait if a
 * newer one has taken over.
 */
#include "managers/tray.h"

#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>

namespace marigold {

namespace {

// The key is both the item's identifier and the lookup key of its label, so changing it changes
// the text too.
TrayMenuItem fixedItem(TrayMenuItem::Kind kind, const QString &key, std::function<void()> onClick,
                       bool checked = false)
{
    return TrayMenuItem{kind, key, lookupKey(key), checked, true, std::move(onClick), {}};
}

TrayMenuItem separator()
{
    return TrayMenuItem{TrayMenuItem::Kind::separator, {}, {}, false, true, {}, {}};
}

// Runs a command that may not be wired (a tray without that action).
template<typename F, typename... Args>
std::function<void()> bind(const F &command, Args... args)
{
    // Command and arguments are captured by value, so the item does not depend on the TrayCommands
    // it was built from. An unwired command leaves the item in the menu, and a click on it does
    // nothing.
    return [command, args...] {
        if (command)
            command(args...);
    };
}

TrayMenuItem groupMenu(const Group &group, const TrayState &state, const TrayCommands &commands)
{
    // A group without a stored choice passes an empty name, and getCurrentSelectedName decides
    // what counts as selected.
    const QString selected = group.getCurrentSelectedName(state.selectedMap.value(group.name).value_or(QString()));
    TrayMenuItem menu{TrayMenuItem::Kind::submenu, group.name, group.name, false, true, {}, {}};
    for (const Proxy &proxy : group.all) {
        // If the selected name is still empty no node is checked, not even one whose own name is
        // empty.
        menu.children.append(TrayMenuItem{TrayMenuItem::Kind::check, proxy.name, proxy.name,
                                          !selected.isEmpty() && proxy.name == selected, true,
                                          bind(commands.selectProxy, group.name, proxy.name), {}});
    }
    return menu;
}

} // namespace

QList<TrayMenuItem> buildTrayMenu(const TrayState &state, const TrayCommands &commands)
{
    using Kind = TrayMenuItem::Kind;
    QList<TrayMenuItem> items;
    items.append(fixedItem(Kind::plain, QStringLiteral("show"), bind(commands.showWindow)));
    // Key and label switch with the state while the command stays the same. The check argument is
    // left out, so this item is never shown checked.
    items.append(fixedItem(Kind::check, state.isStart ? QStringLiteral("stop") : QStringLiteral("start"),
                           bind(commands.updateStart)));
    items.append(fixedItem(Kind::check, QStringLiteral("speedStatistics"), bind(commands.updateSpeedStatistics),
                           state.showTrayTitle));
    items.append(separator());
    // The check follows the mode in the state, so in a mode other than these two neither item is
    // checked.
    items.append(fixedItem(Kind::check, QStringLiteral("smartRouting"), bind(commands.changeMode, Mode::rule),
                           state.mode == Mode::rule));
    items.append(fixedItem(Kind::check, QStringLiteral("globalProxy"), bind(commands.changeMode, Mode::global),
                           state.mode == Mode::global));
    items.append(separator());
    for (const Group &group : state.groups)
        items.append(groupMenu(group, state, commands));
    // Added only after at least one group; otherwise two separators would stand side by side.
    if (!state.groups.isEmpty())
        items.append(separator());
    // The switches for tun and system proxy, and the separator that closes them, are present only
    // while started.
    if (state.isStart) {
        items.append(fixedItem(Kind::check, QStringLiteral("tun"), bind(commands.updateTun), state.tunEnable));
        items.append(fixedItem(Kind::check, QStringLiteral("enableProxy"), bind(commands.updateSystemProxy),
                               state.systemProxy));
        items.append(separator());
    }
    items.append(fixedItem(Kind::check, QStringLiteral("autoLaunch"), bind(commands.updateAutoLaunch),
                           state.autoLaunch));
    // The port is fixed when the menu is built; after a port change the item copies the old one
    // until the next update.
    items.append(fixedItem(Kind::plain, QStringLiteral("copyEnvVar"), bind(commands.copyEnv, state.port)));
    items.append(separator());
    items.append(fixedItem(Kind::plain, QStringLiteral("exit"), bind(commands.exit)));
    return items;
}

QString proxyEnvLine(int port)
{
    return QStringLiteral("export all_proxy=http://127.0.0.1:") + QString::number(port);
}

Tray::Tray(TrayService &service, TrayCommands commands) : _service(service), _commands(std::move(commands))
{
    // A caller's own copyEnv is kept; the clipboard version only fills the gap.
    if (!_commands.copyEnv)
        _commands.copyEnv = &Tray::copyEnv;
}

QCoro::Task<void> Tray::update(Traffic traffic, TrayState state)
{
    // Renewing makes the guards of earlier updates stale, so they stop at their next check.
    const LifeGuard life = _life.renew();
    TrayService &service = _service;
    co_await service.setIcon(QString::fromLatin1(kTrayIconPath));
    // Checked after each wait, before members are used again: meanwhile a newer update may have
    // begun, and going on would put an older menu over its own.
    if (!life.current())
        co_return;
    co_await service.setToolTip(QString::fromLatin1(kTrayToolTip));
    if (!life.current())
        co_return;
    co_await service.setContextMenu(buildTrayMenu(state, _commands));
    if (!life.current())
        co_return;
    // The last step: once it has started, a newer update no longer stops it.
    co_await updateTrayTitle(state.showTrayTitle, traffic);
}

QCoro::Task<void> Tray::updateTrayTitle(bool showTrayTitle, Traffic traffic)
{
    // Named first: g++ 12 destroys a conditional's temporary twice inside co_await.
    const QString title = showTrayTitle ? traffic.trayTitle() : QString();
    co_await _service.setTitle(title);
}

QCoro::Task<void> Tray::destroy()
{
    // Makes a running update stop at its next check, so it does not set up again what is being
    // destroyed here.
    _life.renew();
    co_await _service.destroy();
}

void Tray::copyEnv(int port)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(proxyEnvLine(port));
}

} // namespace marigold
