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

AppLocalizations dnsTexts()
{
    return currentAppLocalizations();
}

QWidget *dnsNamed(QWidget *row, const QString &name)
{
    row->setObjectName(QStringLiteral("dns.") + name);
    return row;
}

RowText fixedText(const char *text)
{
    return [text] { return QString::fromLatin1(text); };
}

// A text of the catalogue, read when the row is built.
RowText dnsText(QString (AppLocalizations::*text)() const)
{
    return [text] { return (dnsTexts().*text)(); };
}

RowSubtitle dnsSubtitle(QString (AppLocalizations::*text)() const)
{
    return [text] { return std::optional((dnsTexts().*text)()); };
}

template<typename Value, typename Access>
SettingField<PatchVozidConfig, Value> dnsField(const char *path, Access access)
{
    return settingField<Value>(patchVozidConfigProvider, QStringLiteral("dns.") + QLatin1String(path), access);
}

QList<QWidget *> dnsOptions(StateContainer &c)
{
    const QList<QWidget *> rows{
        dnsNamed(switchRow(c, dnsField<bool>("enable", [](auto &p) -> auto & { return p.dns.enable; }),
                           dnsText(&AppLocalizations::status), dnsSubtitle(&AppLocalizations::statusDesc)),
                 QStringLiteral("status")),
        dnsNamed(inputRow(c, dnsField<QString>("listen", [](auto &p) -> auto & { return p.dns.listen; }),
                          dnsText(&AppLocalizations::listen)),
                 QStringLiteral("listen")),
        dnsNamed(switchRow(c, dnsField<bool>("useHosts", [](auto &p) -> auto & { return p.dns.useHosts; }),
                           dnsText(&AppLocalizations::useHosts)),
                 QStringLiteral("useHosts")),
        dnsNamed(switchRow(c, dnsField<bool>("useSystemHosts", [](auto &p) -> auto & { return p.dns.useSystemHosts; }),
                           dnsText(&AppLocalizations::useSystemHosts)),
                 QStringLiteral("useSystemHosts")),
        dnsNamed(switchRow(c, dnsField<bool>("ipv6", [](auto &p) -> auto & { return p.dns.ipv6; }), fixedText("IPv6")),
                 QStringLiteral("ipv6")),
        dnsNamed(switchRow(c, dnsField<bool>("respectRules", [](auto &p) -> auto & { return p.dns.respectRules; }),
                           dnsText(&AppLocalizations::respectRules), dnsSubtitle(&AppLocalizations::respectRulesDesc)),
                 QStringLiteral("respectRules")),
        dnsNamed(switchRow(c, dnsField<bool>("preferH3", [](auto &p) -> auto & { return p.dns.preferH3; }),
                           fixedText("PreferH3"), dnsSubtitle(&AppLocalizations::preferH3Desc)),
                 QStringLiteral("preferH3")),
        dnsNamed(enumRow<DnsMode>(c, patchVozidConfigProvider, QStringLiteral("dns.enhancedMode"),
                                  [](auto &p) -> auto & { return p.dns.enhancedMode; }, dnsText(&AppLocalizations::dnsMode)),
                 QStringLiteral("dnsMode")),
        dnsNamed(inputRow(c, dnsField<QString>("fakeIpRange", [](auto &p) -> auto & { return p.dns.fakeIpRange; }),
                          dnsText(&AppLocalizations::fakeipRange)),
                 QStringLiteral("fakeIpRange")),
        dnsNamed(listRow(c, dnsField<QStringList>("fakeIpFilter", [](auto &p) -> auto & { return p.dns.fakeIpFilter; }),
                         dnsText(&AppLocalizations::fakeipFilter)),
                 QStringLiteral("fakeIpFilter")),
        dnsNamed(listRow(c,
                         dnsField<QStringList>("defaultNameserver",
                                               [](auto &p) -> auto & { return p.dns.defaultNameserver; }),
                         dnsText(&AppLocalizations::defaultNameserver),
                         dnsSubtitle(&AppLocalizations::defaultNameserverDesc)),
                 QStringLiteral("defaultNameserver")),
        dnsNamed(mapRow(c,
                        dnsField<OrderedMap<QString>>("nameserverPolicy",
                                                      [](auto &p) -> auto & { return p.dns.nameserverPolicy; }),
                        dnsText(&AppLocalizations::nameserverPolicy), dnsSubtitle(&AppLocalizations::nameserverPolicyDesc)),
                 QStringLiteral("nameserverPolicy")),
        dnsNamed(listRow(c, dnsField<QStringList>("nameserver", [](auto &p) -> auto & { return p.dns.nameserver; }),
                         dnsText(&AppLocalizations::nameserver), dnsSubtitle(&AppLocalizations::nameserverDesc)),
                 QStringLiteral("nameserver")),
        dnsNamed(listRow(c, dnsField<QStringList>("fallback", [](auto &p) -> auto & { return p.dns.fallback; }),
                         dnsText(&AppLocalizations::fallback), dnsSubtitle(&AppLocalizations::fallbackDesc)),
                 QStringLiteral("fallback")),
        dnsNamed(listRow(c,
                         dnsField<QStringList>("proxyServerNameserver",
                                               [](auto &p) -> auto & { return p.dns.proxyServerNameserver; }),
                         dnsText(&AppLocalizations::proxyNameserver), dnsSubtitle(&AppLocalizations::proxyNameserverDesc)),
                 QStringLiteral("proxyServerNameserver")),
    };
    return generateSection(rows, {.title = dnsTexts().options()});
}

QList<QWidget *> fallbackFilterOptions(StateContainer &c)
{
    const QList<QWidget *> rows{
        dnsNamed(switchRow(c, dnsField<bool>("fallbackFilter.geoip",
                                             [](auto &p) -> auto & { return p.dns.fallbackFilter.geoip; }),
                           fixedText("Geoip")),
                 QStringLiteral("geoip")),
        dnsNamed(inputRow(c, dnsField<QString>("fallbackFilter.geoipCode",
                                               [](auto &p) -> auto & { return p.dns.fallbackFilter.geoipCode; }),
                          dnsText(&AppLocalizations::geoipCode)),
                 QStringLiteral("geoipCode")),
        dnsNamed(listRow(c, dnsField<QStringList>("fallbackFilter.geosite",
                                                  [](auto &p) -> auto & { return p.dns.fallbackFilter.geosite; }),
                         fixedText("Geosite")),
                 QStringLiteral("geosite")),
        dnsNamed(listRow(c, dnsField<QStringList>("fallbackFilter.ipcidr",
                                                  [](auto &p) -> auto & { return p.dns.fallbackFilter.ipcidr; }),
                         dnsText(&AppLocalizations::ipcidr)),
                 QStringLiteral("ipcidr")),
        dnsNamed(listRow(c, dnsField<QStringList>("fallbackFilter.domain",
                                                  [](auto &p) -> auto & { return p.dns.fallbackFilter.domain; }),
                         dnsText(&AppLocalizations::domain)),
                 QStringLiteral("domain")),
    };
    return generateSection(rows, {.title = dnsTexts().fallbackFilter()});
}

QWidget *overrideItem(StateContainer &c)
{
    return dnsNamed(switchRow(
                        c, overrideDnsProvider, [&c](bool on) { c.set(overrideDnsProvider, on); },
                        dnsText(&AppLocalizations::overrideDns), dnsSubtitle(&AppLocalizations::overrideDnsDesc)),
                    QStringLiteral("override"));
}

QAbstractButton *resetAction(StateContainer &container)
{
    auto *button = new CommonIconButton(CommonIcon::replay);
    button->setObjectName(QStringLiteral("dns.reset"));
    button->setToolTip(dnsTexts().reset());
    button->setAccessibleName(dnsTexts().reset());
    QObject::connect(button, &QAbstractButton::clicked, button, [c = &container] {
        detachTask(resetDns(c), QStringLiteral("reset dns"));
    });
    return button;
}

} // namespace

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

DnsView::DnsView(StateContainer &container, QWidget *parent) : DnsView(container, resetAction(container), parent) {}

DnsView::DnsView(StateContainer &container, QAbstractButton *reset, QWidget *parent)
    : TitledPage([] { return QStringLiteral("DNS"); }, new DnsListView(container), {.actions = {reset}}, parent)
    , _reset(reset)
{
    setObjectName(QStringLiteral("dnsView"));
}

void DnsView::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    _reset->setToolTip(dnsTexts().reset());
    _reset->setAccessibleName(dnsTexts().reset());
}

QCoro::Task<void> resetDns(StateContainer *container)
{
    MessageOptions options;
    options.title = dnsTexts().reset();
    options.confirmText = dnsTexts().confirm();
    options.cancelText = dnsTexts().cancel();
    StateContainer *c = container;
    const QString question = dnsTexts().resetTip();
    const std::optional<bool> confirmed = co_await dialogService().showMessage(question, options);
    if (confirmed != true)
        co_return;
    c->update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        p.dns = Dns{};
        return p;
    });
}

} // namespace marigold
