/*
 * Builds the DNS page from a switch with a cell of its own, two sections over the dns part of the
 * core patch, and a reset button. Each patch row works through a SettingField: it reads one member
 * through a selected cell and writes a changed copy of the record to the container, and the
 * changed cell then redraws the row. The list is made by a function, so ConfigList can run it
 * again after a language change. The button stands outside that list, so DnsView renews its texts
 * itself. A confirmed reset replaces the whole dns part at once.
 */
#include "views/config/dns_list_view.h"

#include "actions/dialog_service.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/settings_providers.h"
#include "views/common/setting_row.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/lists/list_section.h"

#include <QEvent>

namespace marigold {

namespace {

// Keeps the pointer and not the characters, and reads it on every build, so the text must outlive
// the row, as a string literal does. Labels made this way, such as IPv6 and Geosite, do not follow
// the language.
RowText fixedText(const char *text)
{
    return [text] { return QString::fromLatin1(text); };
}

// A text of the catalogue, read when the row is built.
RowText dnsText(QString (AppLocalizations::*text)() const)
{
    // Only the member pointer is captured; the catalogue is fetched anew on each call. Capturing
    // the catalogue or the finished text would leave the row in the old language.
    return [text] { return (currentAppLocalizations().*text)(); };
}

// The optional returned here always holds a text. A row without a subtitle leaves the argument out
// instead.
RowSubtitle dnsSubtitle(QString (AppLocalizations::*text)() const)
{
    return [text] { return std::optional((currentAppLocalizations().*text)()); };
}

// The path only names the selected cell, while `access` decides which member is read and written,
// so the two must be kept in step by hand. For "enable" the cell is called the patch cell's name
// followed by ".dns.enable". Two fields that shared a path would ask for cells of the same name,
// so each path has to be unique.
template<typename Value, typename Access>
SettingField<PatchVozidConfig, Value> dnsField(const char *path, Access access)
{
    return settingField<Value>(patchVozidConfigProvider, QStringLiteral("dns.") + QLatin1String(path), access);
}

// The order of this list is the order of the rows. The name given to namedRow is separate from the
// field's path and may differ: the switch over dns.enable is named "dns.status", and the row over
// dns.enhancedMode is named "dns.dnsMode". Changing a path therefore does not rename the row, and
// lookups by name depend on the second string.
QList<QWidget *> dnsOptions(StateContainer &c)
{
    const QList<QWidget *> rows{
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "enable", [](auto &p) -> auto & { return p.dns.enable; }),
                           dnsText(&AppLocalizations::status), dnsSubtitle(&AppLocalizations::statusDesc)),
                 QStringLiteral("dns.status")),
        namedRow(inputRow(c,
                          dnsField<QString>(
                              "listen", [](auto &p) -> auto & { return p.dns.listen; }),
                          dnsText(&AppLocalizations::listen)),
                 QStringLiteral("dns.listen")),
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "useHosts", [](auto &p) -> auto & { return p.dns.useHosts; }),
                           dnsText(&AppLocalizations::useHosts)),
                 QStringLiteral("dns.useHosts")),
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "useSystemHosts", [](auto &p) -> auto & { return p.dns.useSystemHosts; }),
                           dnsText(&AppLocalizations::useSystemHosts)),
                 QStringLiteral("dns.useSystemHosts")),
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "ipv6", [](auto &p) -> auto & { return p.dns.ipv6; }),
                           fixedText("IPv6")),
                 QStringLiteral("dns.ipv6")),
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "respectRules", [](auto &p) -> auto & { return p.dns.respectRules; }),
                           dnsText(&AppLocalizations::respectRules), dnsSubtitle(&AppLocalizations::respectRulesDesc)),
                 QStringLiteral("dns.respectRules")),
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "preferH3", [](auto &p) -> auto & { return p.dns.preferH3; }),
                           fixedText("PreferH3"), dnsSubtitle(&AppLocalizations::preferH3Desc)),
                 QStringLiteral("dns.preferH3")),
        namedRow(enumRow<DnsMode>(
                     c, patchVozidConfigProvider, QStringLiteral("dns.enhancedMode"),
                     [](auto &p) -> auto & { return p.dns.enhancedMode; }, dnsText(&AppLocalizations::dnsMode)),
                 QStringLiteral("dns.dnsMode")),
        namedRow(inputRow(c,
                          dnsField<QString>(
                              "fakeIpRange", [](auto &p) -> auto & { return p.dns.fakeIpRange; }),
                          dnsText(&AppLocalizations::fakeipRange)),
                 QStringLiteral("dns.fakeIpRange")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "fakeIpFilter", [](auto &p) -> auto & { return p.dns.fakeIpFilter; }),
                         dnsText(&AppLocalizations::fakeipFilter)),
                 QStringLiteral("dns.fakeIpFilter")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "defaultNameserver", [](auto &p) -> auto & { return p.dns.defaultNameserver; }),
                         dnsText(&AppLocalizations::defaultNameserver),
                         dnsSubtitle(&AppLocalizations::defaultNameserverDesc)),
                 QStringLiteral("dns.defaultNameserver")),
        namedRow(mapRow(c,
                        dnsField<OrderedMap<QString>>(
                            "nameserverPolicy", [](auto &p) -> auto & { return p.dns.nameserverPolicy; }),
                        dnsText(&AppLocalizations::nameserverPolicy),
                        dnsSubtitle(&AppLocalizations::nameserverPolicyDesc)),
                 QStringLiteral("dns.nameserverPolicy")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "nameserver", [](auto &p) -> auto & { return p.dns.nameserver; }),
                         dnsText(&AppLocalizations::nameserver), dnsSubtitle(&AppLocalizations::nameserverDesc)),
                 QStringLiteral("dns.nameserver")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "fallback", [](auto &p) -> auto & { return p.dns.fallback; }),
                         dnsText(&AppLocalizations::fallback), dnsSubtitle(&AppLocalizations::fallbackDesc)),
                 QStringLiteral("dns.fallback")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "proxyServerNameserver", [](auto &p) -> auto & { return p.dns.proxyServerNameserver; }),
                         dnsText(&AppLocalizations::proxyNameserver),
                         dnsSubtitle(&AppLocalizations::proxyNameserverDesc)),
                 QStringLiteral("dns.proxyServerNameserver")),
    };
    // The section title is a finished string, unlike the row texts, so it changes language only
    // when the whole list is built again.
    return generateSection(rows, {.title = currentAppLocalizations().options()});
}

// These fields lie one level deeper, in dns.fallbackFilter, and their paths say so, but the row
// names drop that level: the path "dns.fallbackFilter.geoip" belongs to the row "dns.geoip". New
// names must not clash with those in dnsOptions, which share the "dns." prefix.
QList<QWidget *> fallbackFilterOptions(StateContainer &c)
{
    const QList<QWidget *> rows{
        namedRow(switchRow(c,
                           dnsField<bool>(
                               "fallbackFilter.geoip", [](auto &p) -> auto & { return p.dns.fallbackFilter.geoip; }),
                           fixedText("Geoip")),
                 QStringLiteral("dns.geoip")),
        namedRow(
            inputRow(c,
                     dnsField<QString>(
                         "fallbackFilter.geoipCode", [](auto &p) -> auto & { return p.dns.fallbackFilter.geoipCode; }),
                     dnsText(&AppLocalizations::geoipCode)),
            QStringLiteral("dns.geoipCode")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "fallbackFilter.geosite", [](auto &p) -> auto & { return p.dns.fallbackFilter.geosite; }),
                         fixedText("Geosite")),
                 QStringLiteral("dns.geosite")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "fallbackFilter.ipcidr", [](auto &p) -> auto & { return p.dns.fallbackFilter.ipcidr; }),
                         dnsText(&AppLocalizations::ipcidr)),
                 QStringLiteral("dns.ipcidr")),
        namedRow(listRow(c,
                         dnsField<QStringList>(
                             "fallbackFilter.domain", [](auto &p) -> auto & { return p.dns.fallbackFilter.domain; }),
                         dnsText(&AppLocalizations::domain)),
                 QStringLiteral("dns.domain")),
    };
    return generateSection(rows, {.title = currentAppLocalizations().fallbackFilter()});
}

// The switch has a bool cell to itself, so it is set directly, with no record to copy. As it is
// not part of the patch, resetDns does not touch it.
QWidget *overrideItem(StateContainer &c)
{
    return namedRow(switchRow(
                        c, overrideDnsProvider, [&c](bool on) { c.set(overrideDnsProvider, on); },
                        dnsText(&AppLocalizations::overrideDns), dnsSubtitle(&AppLocalizations::overrideDnsDesc)),
                    QStringLiteral("dns.override"));
}

QAbstractButton *resetAction(StateContainer &container)
{
    auto *button = new CommonIconButton(CommonIcon::replay);
    button->setObjectName(QStringLiteral("dns.reset"));
    button->setToolTip(currentAppLocalizations().reset());
    button->setAccessibleName(currentAppLocalizations().reset());
    // The button is also the context of the connection, so the handler goes away with it. The
    // reset is a coroutine that waits for a dialog, so it is detached and the click returns at
    // once; the container has to outlive that wait.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [c = &container] { detachTask(resetDns(c), QStringLiteral("reset dns")); });
    return button;
}

} // namespace

// The function is kept by ConfigList and runs after this constructor has returned, so it captures
// the container's address, and the container must outlive the list.
DnsListView::DnsListView(StateContainer &container, QWidget *parent)
    : ConfigList(
        [c = &container] {
            QList<QWidget *> parts{overrideItem(*c)};
            parts += dnsOptions(*c);
            parts += fallbackFilterOptions(*c);
            return parts;
        },
        parent)
{
    setObjectName(QStringLiteral("dnsList"));
}

// The button is made before delegating because the private constructor needs the same pointer
// twice: as an action for the title bar and as _reset.
DnsView::DnsView(StateContainer &container, QWidget *parent) : DnsView(container, resetAction(container), parent) {}

DnsView::DnsView(StateContainer &container, QAbstractButton *reset, QWidget *parent)
    : TitledPage([] { return QStringLiteral("DNS"); }, new DnsListView(container), {.actions = {reset}}, parent),
      _reset(reset)
{
    setObjectName(QStringLiteral("dnsView"));
}

// The tooltip and accessible name are stored strings and need setting again, whereas the list
// rebuilds its own texts. The base class handles the event first, and other kinds of event end
// there.
void DnsView::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    _reset->setToolTip(currentAppLocalizations().reset());
    _reset->setAccessibleName(currentAppLocalizations().reset());
}

// The texts are read before the wait, so an open dialog keeps the language it was opened in.
QCoro::Task<void> resetDns(StateContainer *container)
{
    MessageOptions options;
    options.title = currentAppLocalizations().reset();
    options.confirmText = currentAppLocalizations().confirm();
    options.cancelText = currentAppLocalizations().cancel();
    StateContainer *c = container;
    const QString question = currentAppLocalizations().resetTip();
    const std::optional<bool> confirmed = co_await dialogService().showMessage(question, options);
    // The answer has three states: true goes on, while false and an empty optional both end here
    // with the patch unchanged.
    if (confirmed != true)
        co_return;
    // The change is made to the record handed over after the answer, not to a copy taken before
    // the question, so edits made to other parts meanwhile are kept. Since fallbackFilter is a
    // member of dns, both sections of the page return to their defaults.
    c->update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.dns = Dns{};
        return p;
    });
}

} // namespace marigold
