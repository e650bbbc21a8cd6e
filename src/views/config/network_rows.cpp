/*
 * Builds the rows for the proxy, TUN and VPN settings, and the sheet that groups the TUN ones.
 * Most rows pair a provider with an accessor that picks one member of its record, and a shared row
 * helper turns that pair into a control. Texts are passed as functions, so they are looked up when
 * called and not fixed when the row is made. The tools form of the TUN row is put together by
 * hand: its switch writes the setting, while a tap on the row opens the sheet, which holds the
 * plain form.
 */
#include "views/config/network_rows.h"

#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "views/common/setting_row.h"
#include "views/config/config_rows.h"
#include "widgets/controls/common_switch.h"
#include "widgets/controls/icon_view.h"
#include "widgets/frame/adaptive_sheet_scaffold.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

#include <QPointer>
#include <QScrollArea>

namespace marigold {

namespace {

// Made on use: the cells they name are globals of another file.
SettingField<PatchVozidConfig, bool> tunEnableField()
{
    // The accessor is generic, so it returns a const reference from a const record and a writable
    // one otherwise; the same lambda can serve reading and writing.
    return settingField<bool>(
        patchVozidConfigProvider, QStringLiteral("tun.enable"), [](auto &p) -> auto & { return p.tun.enable; });
}

} // namespace

QWidget *systemProxyItem(StateContainer &container, bool withIcon)
{
    const auto field = settingField<bool>(
        networkSettingProvider, QStringLiteral("systemProxy"), [](auto &n) -> auto & { return n.systemProxy; });
    // Without an icon the helper receives none rather than a blank one.
    return namedRow(switchRow(
                        container, field, [] { return currentAppLocalizations().enableProxy(); },
                        [] { return std::optional(currentAppLocalizations().systemProxyAutoDesc()); },
                        withIcon ? std::optional(CommonIcon::swapHoriz) : std::nullopt),
                    QStringLiteral("network.systemProxy"));
}

QWidget *bypassDomainItem(StateContainer &container)
{
    // The field is a list of texts, so this row goes through listRow instead of a switch.
    const auto field = settingField<QStringList>(
        networkSettingProvider, QStringLiteral("bypassDomain"), [](auto &n) -> auto & { return n.bypassDomain; });
    return namedRow(listRow(
                        container, field, [] { return currentAppLocalizations().bypassDomain(); },
                        [] { return std::optional(currentAppLocalizations().bypassDomainDesc()); }),
                    QStringLiteral("network.bypassDomain"));
}

QWidget *tunItem(StateContainer &container, bool toolsForm)
{
    const RowText title = [] { return currentAppLocalizations().tun(); };
    const RowSubtitle subtitle = [] { return std::optional(currentAppLocalizations().tunDesc()); };
    // The two forms carry different object names, network.tun and network.tunTools, so they can be
    // told apart when the sheet is open above the tools row.
    if (!toolsForm)
        return namedRow(switchRow(container, tunEnableField(), title, subtitle), QStringLiteral("network.tun"));
    // Narrowed to the one flag, so the row is tied to tun.enable and not to the whole
    // configuration record.
    const Provider<bool> field = tunEnableField().provider();
    // Everything is captured by value, the container as a pointer, so the builder does not depend
    // on the locals of this function after it returns.
    auto *row = new SettingRow(container, field, [c = &container, field, title, subtitle] {
        // The switch gets its value in the constructor, before the signal is connected, so setting
        // it up cannot write the setting back.
        auto *toggle = new CommonSwitch(c->read(field));
        toggle->setAccessibleName(title());
        // With the switch as context, the connection ends when the switch is destroyed.
        QObject::connect(toggle, &CommonSwitch::changed, toggle, [c](bool on) { tunEnableField().write(*c, on); });
        return selfAwareRow({.leading = new CommonIconView(CommonIcon::tunnel),
                             .title = title(),
                             .subtitle = subtitle(),
                             .trailing = toggle},
                            [c](QPointer<QWidget> self) {
                                // The row hands over a guarded pointer to itself, which turns null
                                // once the row is deleted; the sheet then has no place to open
                                // from and is skipped.
                                if (self)
                                    detachTask(showTunSheet(self, c), QStringLiteral("tun sheet"));
                            });
    });
    return namedRow(row, QStringLiteral("network.tunTools"));
}

QWidget *autoSetSystemDnsItem(StateContainer &container)
{
    const auto field = settingField<bool>(
        networkSettingProvider, QStringLiteral("autoSetSystemDns"),
        [](auto &n) -> auto & { return n.autoSetSystemDns; });
    return namedRow(switchRow(container, field, [] { return currentAppLocalizations().autoSetSystemDns(); }),
                    QStringLiteral("network.autoSetSystemDns"));
}

QWidget *tunStackItem(StateContainer &container)
{
    // Writes tun.stack in the same record that holds tun.enable, through an accessor of its own.
    return namedRow(enumRow<TunStack>(
                        container, patchVozidConfigProvider, QStringLiteral("tun.stack"),
                        [](auto &p) -> auto & { return p.tun.stack; },
                        [] { return currentAppLocalizations().stackMode(); }),
                    QStringLiteral("network.tunStack"));
}

// Shares its title with the system proxy rows; the description underneath tells them apart.
QWidget *vpnItem(StateContainer &container)
{
    const auto field = settingField<bool>(
        vpnSettingProvider, QStringLiteral("enable"), [](auto &v) -> auto & { return v.enable; });
    return namedRow(switchRow(
                        container, field, [] { return currentAppLocalizations().enableProxy(); },
                        [] { return std::optional(currentAppLocalizations().vpnProxyDesc()); }),
                    QStringLiteral("network.vpn"));
}

QWidget *vpnSystemProxyItem(StateContainer &container)
{
    // This systemProxy belongs to the VPN settings. The row of systemProxyItem writes the member
    // of the same name in the network settings, and neither touches the other.
    const auto field = settingField<bool>(
        vpnSettingProvider, QStringLiteral("systemProxy"), [](auto &v) -> auto & { return v.systemProxy; });
    return namedRow(switchRow(
                        container, field, [] { return currentAppLocalizations().enableProxy(); },
                        [] { return std::optional(currentAppLocalizations().deviceProxyDesc()); }),
                    QStringLiteral("network.vpnSystemProxy"));
}

QWidget *tunSheet(StateContainer &container)
{
    // Takes the plain form of the TUN row: the tools form would offer to open this same sheet
    // again from inside it.
    const QList<QWidget *> rows{tunItem(container), autoSetSystemDnsItem(container), tunStackItem(container)};
    auto *sheet = new AdaptiveSheetScaffold(currentAppLocalizations().tun(), generateListView(generateSection(rows)));
    sheet->setObjectName(QStringLiteral("tunSheet"));
    return sheet;
}

QCoro::Task<void> showTunSheet(QWidget *context, StateContainer *container)
{
    // The view mode is read once, on opening, and passed on as a value.
    const ViewMode mode = container->read(viewModeProvider);
    StateContainer *c = container;
    // Builds the content only when called. It ignores the widget it is given and captures just the
    // container pointer, so the container must outlive the sheet.
    const SheetBuilder builder = [c](QWidget *) { return tunSheet(*c); };
    const SheetProps props; // named: g++ 12 and temporaries inside co_await
    co_await showSheet(context, builder, mode, props);
}

} // namespace marigold
