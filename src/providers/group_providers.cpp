/*
 * Derives what the group and proxy views show from the settings, profiles, groups and delay table.
 * Small private providers first cut single values out of larger settings, and the public ones
 * combine them. Selections flow from the current profile to its selected map and then to each
 * group's name, while delays follow a proxy's resolved selection to one table entry. A derived
 * cell depends on what it read in its last run, so an early return also decides which changes
 * reach it.
 */
#include "providers/group_providers.h"

#include "common/extensions.h"
#include "models/config.h"
#include "models/mari_account.h"
#include "models/mari_groups.h"
#include "models/proxy_sort.h"
#include "providers/database_providers.h"
#include "providers/list_providers.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "providers/setup_providers.h"
#include "providers/view_providers.h"

namespace marigold {

namespace {

// Turns a family's argument into text that stays distinct for distinct arguments. Backslashes are
// escaped first; done second, that step would double the ones just put before quotes. For example,
// a"b becomes "a\"b" with its outer quotes.
QString quotedText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Null stays unquoted, so it cannot be mistaken for an argument whose text is the word null, which
// comes out in quotes.
QString optionalText(const std::optional<QString> &text)
{
    return text ? quotedText(*text) : QStringLiteral("null");
}

// Builds a family of derived cells keyed by a string. Each cell's closure holds its own copy of
// the compute function and the argument, because it runs again long after this call has returned.
template<typename T>
Family<T, QString> familyByName(const char *name, std::function<T(StateContainer &, const QString &)> compute)
{
    return Family<T, QString>(
        QString::fromLatin1(name),
        [compute](const QString &arg, QString cellName) {
            return derivedProvider<T>(std::move(cellName),
                                      [compute, arg](StateContainer &c) { return compute(c, arg); });
        },
        quotedText);
}

const Provider<std::optional<qint64>> managedProfileIdProvider =
    selectProvider<std::optional<qint64>>("mariAccountSettingProvider.managedProfileId", mariAccountSettingProvider,
                                          [](const MariAccountProps &p) { return p.managedProfileId; });

const Provider<QString> testUrlSettingProvider = selectProvider<QString>(
    "appSettingProvider.testUrl", appSettingProvider, [](const AppSettingProps &s) { return s.testUrl; });

const Provider<Mode> modeProvider = selectProvider<Mode>("patchVozidConfigProvider.mode", patchVozidConfigProvider,
                                                         [](const PatchVozidConfig &p) { return p.mode; });

const Provider<int> mixedPortProvider =
    selectProvider<int>("patchVozidConfigProvider.mixedPort", patchVozidConfigProvider,
                        [](const PatchVozidConfig &p) { return p.mixedPort; });

struct SystemProxySettings {
    bool systemProxy = false;
    QStringList bypassDomain;
    bool operator==(const SystemProxySettings &) const = default;
};

const Provider<SystemProxySettings> systemProxySettingsProvider = selectProvider<SystemProxySettings>(
    "networkSettingProvider.systemProxy", networkSettingProvider, [](const NetworkProps &n) {
        return SystemProxySettings{n.systemProxy, n.bypassDomain};
    });

const Provider<ProxiesSortType> sortTypeProvider =
    selectProvider<ProxiesSortType>("proxiesStyleSettingProvider.sortType", proxiesStyleSettingProvider,
                                    [](const ProxiesStyleProps &p) { return p.sortType; });

// One entry of the delay table, so that a new result redraws only the entries it changes.
struct DelayEntry {
    QString url;
    QString proxyName;
    bool operator==(const DelayEntry &) const = default;
};

// Looks up the URL first, then the proxy name. The table's values are themselves optional, so null
// can mean no results for the URL, no entry for the proxy, or an entry stored as null; readers
// cannot tell these apart.
const Family<std::optional<int>, DelayEntry> delayEntryProvider(
    "delayEntryProvider",
    [](const DelayEntry &entry, QString name) {
        return derivedProvider<std::optional<int>>(std::move(name), [entry](StateContainer &c) -> std::optional<int> {
            const DelayMap &table = c.read(delayDataSourceProvider);
            const auto byUrl = table.constFind(entry.url);
            if (byUrl == table.constEnd())
                return std::nullopt;
            const auto delay = byUrl->constFind(entry.proxyName);
            return delay == byUrl->constEnd() ? std::nullopt : *delay;
        });
    },
    [](const DelayEntry &e) { return quotedText(e.url) + QStringLiteral(", ") + quotedText(e.proxyName); });

} // namespace

// Gives a profile only when the current id is set and equals the account's managed id: with 5
// current and 7 managed the result is null, and two null ids give null as well.
const Provider<std::optional<Profile>> currentProfileProvider =
    derivedProvider<std::optional<Profile>>("currentProfileProvider", [](StateContainer &c) -> std::optional<Profile> {
        const std::optional<qint64> id = c.read(currentProfileIdProvider);
        // Not the account's profile: the profile list is not read, so its changes pass by.
        if (!id || id != c.read(managedProfileIdProvider))
            return std::nullopt;
        return getProfile(c.read(profilesProvider), id);
    });

const Family<std::optional<Profile>, std::optional<qint64>> profileProvider(
    "profileProvider",
    [](const std::optional<qint64> &id, QString name) {
        return derivedProvider<std::optional<Profile>>(
            std::move(name), [id](StateContainer &c) { return getProfile(c.read(profilesProvider), id); });
    },
    [](const std::optional<qint64> &id) { return id ? QString::number(*id) : QStringLiteral("null"); });

// Without a current profile the map is empty, so the cells below it see no selection rather than a
// missing map.
const Provider<OrderedMap<QString>> selectedMapProvider =
    derivedProvider<OrderedMap<QString>>("selectedMapProvider", [](StateContainer &c) {
        const std::optional<Profile> &profile = c.read(currentProfileProvider);
        return profile ? profile->selectedMap : OrderedMap<QString>{};
    });

const Family<std::optional<QString>, QString> proxyNameProvider =
    familyByName<std::optional<QString>>("proxyNameProvider", [](StateContainer &c, const QString &group) {
        return c.read(selectedMapProvider).value(group);
    });

const Family<std::optional<Group>, QString> groupProvider = familyByName<std::optional<Group>>(
    "groupProvider", [](StateContainer &c, const QString &group) { return getGroup(c.read(groupsProvider), group); });

// An unknown group gives null. A known group with no stored choice is asked with an empty name,
// which leaves the result to the group itself.
const Family<std::optional<QString>, QString> selectedProxyNameProvider = familyByName<std::optional<QString>>(
    "selectedProxyNameProvider", [](StateContainer &c, const QString &name) -> std::optional<QString> {
        const std::optional<Group> &group = c.read(groupProvider(name));
        if (!group)
            return std::nullopt;
        return group->getCurrentSelectedName(c.read(proxyNameProvider(name)).value_or(QString()));
    });

const Family<SelectedProxyState, QString> realSelectedProxyStateProvider =
    familyByName<SelectedProxyState>("realSelectedProxyStateProvider", [](StateContainer &c, const QString &name) {
        return computeRealSelectedProxyState(name, c.read(groupsProvider), c.read(selectedMapProvider));
    });

// The family's own URL is tried before the one in the app settings, which is read on every run and
// so stays a dependency even when it is not used.
const Family<QString, std::optional<QString>> realTestUrlProvider(
    "realTestUrlProvider",
    [](const std::optional<QString> &testUrl, QString name) {
        return derivedProvider<QString>(std::move(name), [testUrl](StateContainer &c) {
            return takeFirstValid(testUrl, {c.read(testUrlSettingProvider)});
        });
    },
    optionalText);

// The requested name may be that of a group: the selection is resolved first, and the delay is
// looked up under the resolved name, not the requested one.
const Family<std::optional<int>, DelayRequest> delayProvider(
    "delayProvider",
    [](const DelayRequest &request, QString name) {
        return derivedProvider<std::optional<int>>(std::move(name), [request](StateContainer &c) {
            const QString fallbackUrl = c.read(realTestUrlProvider(request.testUrl));
            const SelectedProxyState walk = c.read(realSelectedProxyStateProvider(request.proxyName));
            // The order is the URL found while resolving, then the request's, then the app
            // setting's. If resolving gives none and the request has A, the entry is looked up
            // under A.
            const QString url = takeFirstValid(walk.testUrl, {fallbackUrl});
            return c.read(delayEntryProvider(DelayEntry{url, walk.proxyName}));
        });
    },
    [](const DelayRequest &r) { return quotedText(r.proxyName) + QStringLiteral(", ") + optionalText(r.testUrl); });

const Provider<GroupsState> currentGroupsStateProvider =
    derivedProvider<GroupsState>("currentGroupsStateProvider", [](StateContainer &c) {
        // Direct mode shows no groups and returns before reading them, so group changes do not
        // rerun this cell until the mode changes.
        if (c.read(modeProvider) == Mode::direct)
            return GroupsState{};
        return GroupsState{getMariVisibleGroups(c.read(groupsProvider))};
    });

// Gathers what the system proxy depends on. Started and suspended together count as not started,
// while the user's system proxy switch is passed on unchanged, so both flags must be looked at.
const Provider<ProxyState> proxyStateProvider =
    derivedProvider<ProxyState>("proxyStateProvider", [](StateContainer &c) {
        // The core keeps running while suspended, but the system proxy must not point at it.
        const bool started = c.read(isStartProvider) && !c.read(suspendProvider);
        const SystemProxySettings &settings = c.read(systemProxySettingsProvider);
        return ProxyState{started, settings.systemProxy, settings.bypassDomain, c.read(mixedPortProvider)};
    });

// A trigger value for watchers: the flag is true on the dashboard and proxies pages, and the
// counter and sort type make the value differ while the page stays the same. A counter going from
// 3 to 4 is enough.
const Provider<VM3<bool, int, ProxiesSortType>> needUpdateGroupsProvider =
    derivedProvider<VM3<bool, int, ProxiesSortType>>("needUpdateGroupsProvider", [](StateContainer &c) {
        const PageLabel page = c.read(currentPageLabelProvider);
        return VM3<bool, int, ProxiesSortType>{page == PageLabel::dashboard || page == PageLabel::proxies,
                                               c.read(sortNumProvider), c.read(sortTypeProvider)};
    });

const Provider<VM3<bool, int, bool>> checkIpProvider =
    derivedProvider<VM3<bool, int, bool>>("checkIpProvider", [](StateContainer &c) {
        // On the dashboard page the widget list is not even read; on any other page the check
        // counts as shown only if the list has the network detection widget.
        const bool shown = c.read(currentPageLabelProvider) == PageLabel::dashboard ||
                           c.read(dashboardWidgetsProvider).contains(DashboardWidget::networkDetection);
        // The counter in the middle lets a new check be asked for while both flags stay as they
        // are.
        return VM3<bool, int, bool>{c.read(initProvider), c.read(checkIpNumProvider), shown};
    });

} // namespace marigold
