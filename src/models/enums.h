/*
 * Defines the closed sets of choices shared by the records, the core messages and the user
 * interface, and registers a text for each value. Each enum is followed by its MARIGOLD_ENUM list,
 * where an MG_V entry names just the value and an MG_T entry adds a text that differs from the
 * name. Codecs and printing work from these lists, so a new value has to be added in both places.
 * Names and texts reach JSON, which makes renaming a value a change of format. In some enums the
 * position carries meaning as well, so their order must be kept.
 */
#pragma once

#include "common/enum_traits.h"
#include "common/log_level.h"

#include <QList>

#include <array>

namespace marigold {

enum class SupportPlatform { Windows, MacOS, Linux, Android };
// enumValues<SupportPlatform>() is what dashboardWidgetPlatforms returns for cards without a
// restriction, so a platform added here is offered those cards at once.
MARIGOLD_ENUM(SupportPlatform, MG_V(SupportPlatform, Windows), MG_V(SupportPlatform, MacOS),
              MG_V(SupportPlatform, Linux), MG_V(SupportPlatform, Android))
// The platform whose cards and behaviour the application follows.
[[nodiscard]] constexpr SupportPlatform currentPlatform() { return SupportPlatform::MacOS; }

enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };
// The texts are not the enumerator names: writeGroupType turns URLTest into "url-test". Reading
// goes through parseGroupType instead of the plain enum codec, so a new type has to be considered
// there too.
MARIGOLD_ENUM(GroupType, MG_T(GroupType, Selector, "select"), MG_T(GroupType, URLTest, "url-test"),
              MG_T(GroupType, Fallback, "fallback"), MG_T(GroupType, LoadBalance, "load-balance"),
              MG_T(GroupType, Relay, "relay"))

enum class Mode { rule, global, direct };
// UpdateParams sends this under "mode" and starts from rule.
MARIGOLD_ENUM(Mode, MG_V(Mode, rule), MG_V(Mode, global), MG_V(Mode, direct))

enum class ViewMode { mobile, laptop, desktop };
// Positions differ from NavigationItemMode: desktop is 2 here and 1 there, so convert between the
// two by name and not by casting the number.
MARIGOLD_ENUM(ViewMode, MG_V(ViewMode, mobile), MG_V(ViewMode, laptop), MG_V(ViewMode, desktop))

// The position is the number of divisions by 1024.
enum class TrafficUnit { B, KB, MB, GB, TB };
// For example, 1536 bytes divided once by 1024 is 1.5 at position 1, which is KB. A unit inserted
// in the middle would shift every larger one.
MARIGOLD_ENUM(TrafficUnit, MG_V(TrafficUnit, B), MG_V(TrafficUnit, KB), MG_V(TrafficUnit, MB),
              MG_V(TrafficUnit, GB), MG_V(TrafficUnit, TB))

enum class NavigationItemMode { mobile, desktop };
MARIGOLD_ENUM(NavigationItemMode, MG_V(NavigationItemMode, mobile), MG_V(NavigationItemMode, desktop))

enum class ProxiesSortType { none, delay, name };
// Shares none and name with AccessSortType, but name is 2 here and 1 there, so the numbers cannot
// be exchanged.
MARIGOLD_ENUM(ProxiesSortType, MG_V(ProxiesSortType, none), MG_V(ProxiesSortType, delay), MG_V(ProxiesSortType, name))

enum class TunStack { gvisor, system, mixed };
MARIGOLD_ENUM(TunStack, MG_V(TunStack, gvisor), MG_V(TunStack, system), MG_V(TunStack, mixed))

enum class AccessControlMode { acceptSelected, rejectSelected };
MARIGOLD_ENUM(AccessControlMode, MG_V(AccessControlMode, acceptSelected), MG_V(AccessControlMode, rejectSelected))

enum class AccessSortType { none, name, time };
MARIGOLD_ENUM(AccessSortType, MG_V(AccessSortType, none), MG_V(AccessSortType, name), MG_V(AccessSortType, time))

// Written as an integer code by the records that carry it: success 0, error -1.
enum class ResultType { success, error };
// ActionResult bypasses these texts and uses readResultCode and writeResultCode. The writer maps
// everything except success to -1, so a third value would read back as error.
MARIGOLD_ENUM(ResultType, MG_V(ResultType, success), MG_V(ResultType, error))

enum class CoreEventType { log, delay, request, loaded, crash };
// CoreEvent reads its type with readRequiredEnum, so an event without one throws and is not taken
// for a log line, although log is the member's default.
MARIGOLD_ENUM(CoreEventType, MG_V(CoreEventType, log), MG_V(CoreEventType, delay), MG_V(CoreEventType, request),
              MG_V(CoreEventType, loaded), MG_V(CoreEventType, crash))

enum class FindProcessMode { always, off };
// UpdateParams starts from always, so a sender that wants the process lookup off has to set it
// explicitly.
MARIGOLD_ENUM(FindProcessMode, MG_V(FindProcessMode, always), MG_V(FindProcessMode, off))

enum class RestoreOption { all, onlyProfiles };
MARIGOLD_ENUM(RestoreOption, MG_V(RestoreOption, all), MG_V(RestoreOption, onlyProfiles))

enum class ChipType { action, delete_ };
// `delete` is a C++ keyword, hence the trailing underscore in the enumerator; the explicit text
// keeps the underscore out of the registered form.
MARIGOLD_ENUM(ChipType, MG_V(ChipType, action), MG_T(ChipType, delete_, "delete"))

enum class CommonCardType { plain, filled };
MARIGOLD_ENUM(CommonCardType, MG_V(CommonCardType, plain), MG_V(CommonCardType, filled))

enum class ProxiesType { tab, list };
MARIGOLD_ENUM(ProxiesType, MG_V(ProxiesType, tab), MG_V(ProxiesType, list))

enum class ProxiesLayout { loose, standard, tight };
// Ordered from the widest spacing to the narrowest, with standard in the middle at position 1.
MARIGOLD_ENUM(ProxiesLayout, MG_V(ProxiesLayout, loose), MG_V(ProxiesLayout, standard), MG_V(ProxiesLayout, tight))

enum class ProxyCardType { expand, shrink, min };
MARIGOLD_ENUM(ProxyCardType, MG_V(ProxyCardType, expand), MG_V(ProxyCardType, shrink), MG_V(ProxyCardType, min))

enum class DnsMode { normal, fakeIp, redirHost, hosts };
// An enumerator cannot contain a hyphen, so fakeIp and redirHost carry their texts explicitly.
// Metadata holds this as an optional, which keeps an unreported mode apart from normal.
MARIGOLD_ENUM(DnsMode, MG_V(DnsMode, normal), MG_T(DnsMode, fakeIp, "fake-ip"), MG_T(DnsMode, redirHost, "redir-host"),
              MG_V(DnsMode, hosts))

// The stored text is the core's controller address itself.
enum class ExternalControllerStatus { close, open };
// UpdateParams sends this text under "external-controller", so editing it changes the address the
// core is told to use and also which stored texts are recognised.
MARIGOLD_ENUM(ExternalControllerStatus, MG_T(ExternalControllerStatus, close, ""),
              MG_T(ExternalControllerStatus, open, "127.0.0.1:9090"))

enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };
MARIGOLD_ENUM(KeyboardModifier, MG_V(KeyboardModifier, alt), MG_V(KeyboardModifier, capsLock),
              MG_V(KeyboardModifier, control), MG_V(KeyboardModifier, fn), MG_V(KeyboardModifier, meta),
              MG_V(KeyboardModifier, shift))

enum class HotAction { start, view, mode, proxy, tun };
MARIGOLD_ENUM(HotAction, MG_V(HotAction, start), MG_V(HotAction, view), MG_V(HotAction, mode), MG_V(HotAction, proxy),
              MG_V(HotAction, tun))

enum class ProxiesIconStyle { none, standard, icon };
// Here standard is one of the styles and none is position 0, so a value-initialised style is none.
MARIGOLD_ENUM(ProxiesIconStyle, MG_V(ProxiesIconStyle, none), MG_V(ProxiesIconStyle, standard),
              MG_V(ProxiesIconStyle, icon))

enum class RouteMode { bypassPrivate, config };
MARIGOLD_ENUM(RouteMode, MG_V(RouteMode, bypassPrivate), MG_V(RouteMode, config))

// Requests the core understands; the name is what travels.
enum class ActionMethod {
    // message is the default in Action and ActionResult, yet both read the method with
    // readRequiredEnum, so a missing method throws and does not turn into message.
    message, initVozid, getIsInit, forceGc, shutdown, validateConfig, updateConfig, getConfig, getProxies,
    changeProxy, getTraffic, getTotalTraffic, resetTraffic, asyncTestDelay, getConnections, closeConnections,
    resetConnections, closeConnection, getExternalProviders, getExternalProvider, updateGeoData,
    updateExternalProvider, sideLoadExternalProvider, startLog, stopLog, startListener, stopListener,
    getCountryCode, getMemory, crash, setupConfig, deleteFile, setState, startTun, stopTun, getRunTime,
    updateDns, getAndroidVpnOptions, getCurrentProfileName
};
// Some names differ by a single letter, such as closeConnection and closeConnections, or
// getExternalProvider and getExternalProviders. They are separate requests, and a mix-up still
// compiles.
MARIGOLD_ENUM(ActionMethod, MG_V(ActionMethod, message), MG_V(ActionMethod, initVozid), MG_V(ActionMethod, getIsInit),
              MG_V(ActionMethod, forceGc), MG_V(ActionMethod, shutdown), MG_V(ActionMethod, validateConfig),
              MG_V(ActionMethod, updateConfig), MG_V(ActionMethod, getConfig), MG_V(ActionMethod, getProxies),
              MG_V(ActionMethod, changeProxy), MG_V(ActionMethod, getTraffic), MG_V(ActionMethod, getTotalTraffic),
              MG_V(ActionMethod, resetTraffic), MG_V(ActionMethod, asyncTestDelay),
              MG_V(ActionMethod, getConnections), MG_V(ActionMethod, closeConnections),
              MG_V(ActionMethod, resetConnections), MG_V(ActionMethod, closeConnection),
              MG_V(ActionMethod, getExternalProviders), MG_V(ActionMethod, getExternalProvider),
              MG_V(ActionMethod, updateGeoData), MG_V(ActionMethod, updateExternalProvider),
              MG_V(ActionMethod, sideLoadExternalProvider), MG_V(ActionMethod, startLog), MG_V(ActionMethod, stopLog),
              MG_V(ActionMethod, startListener), MG_V(ActionMethod, stopListener), MG_V(ActionMethod, getCountryCode),
              MG_V(ActionMethod, getMemory), MG_V(ActionMethod, crash), MG_V(ActionMethod, setupConfig),
              MG_V(ActionMethod, deleteFile), MG_V(ActionMethod, setState), MG_V(ActionMethod, startTun),
              MG_V(ActionMethod, stopTun), MG_V(ActionMethod, getRunTime), MG_V(ActionMethod, updateDns),
              MG_V(ActionMethod, getAndroidVpnOptions), MG_V(ActionMethod, getCurrentProfileName))

enum class AuthorizeCode { none, success, error };
// Not interchangeable with ResultType: none comes first, so success is 1 and error 2 here, against
// 0 and 1 there.
MARIGOLD_ENUM(AuthorizeCode, MG_V(AuthorizeCode, none), MG_V(AuthorizeCode, success), MG_V(AuthorizeCode, error))

// Keys under which operations are debounced or throttled.
enum class FunctionTag {
    // updateConfig and changeProxy also exist in ActionMethod. The scoped enums keep them apart: a
    // tag names a local operation and not a request to the core.
    updateConfig, updateStatus, updateGroups, applyProfile, savePreferences, changeProxy, checkIp, handleWill,
    updateDelay, autoLaunch, renderPause, loadedProvider, suspend
};
MARIGOLD_ENUM(FunctionTag, MG_V(FunctionTag, updateConfig), MG_V(FunctionTag, updateStatus),
              MG_V(FunctionTag, updateGroups), MG_V(FunctionTag, applyProfile), MG_V(FunctionTag, savePreferences),
              MG_V(FunctionTag, changeProxy), MG_V(FunctionTag, checkIp), MG_V(FunctionTag, handleWill),
              MG_V(FunctionTag, updateDelay), MG_V(FunctionTag, autoLaunch), MG_V(FunctionTag, renderPause),
              MG_V(FunctionTag, loadedProvider), MG_V(FunctionTag, suspend))

enum class DashboardWidget {
    // A new card also needs a look at the functions declared below: unless it is named there, it
    // spans 4 cells and is offered on every platform.
    networkSpeed, outboundModeV2, outboundMode, trafficUsage, networkDetection, tunButton, vpnButton,
    systemProxyButton, intranetIp, memoryInfo
};
MARIGOLD_ENUM(DashboardWidget, MG_V(DashboardWidget, networkSpeed), MG_V(DashboardWidget, outboundModeV2),
              MG_V(DashboardWidget, outboundMode), MG_V(DashboardWidget, trafficUsage),
              MG_V(DashboardWidget, networkDetection), MG_V(DashboardWidget, tunButton),
              MG_V(DashboardWidget, vpnButton), MG_V(DashboardWidget, systemProxyButton),
              MG_V(DashboardWidget, intranetIp), MG_V(DashboardWidget, memoryInfo))
// Cells a dashboard card spans across the grid.
[[nodiscard]] int dashboardWidgetCrossAxisCount(DashboardWidget widget);
// The button for tun and the one for the system proxy are limited to the three desktop platforms,
// and vpnButton to Android. As currentPlatform() is fixed at MacOS, dashboardWidgetSupported
// accepts the first two and refuses vpnButton.
[[nodiscard]] QList<SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget);
// Whether the card is shown or offered on the platform the application runs on.
[[nodiscard]] bool dashboardWidgetSupported(DashboardWidget widget);

enum class GeodataLoader { standard, memconservative };
// Both names are single lower-case words, so they need no separate text.
MARIGOLD_ENUM(GeodataLoader, MG_V(GeodataLoader, standard), MG_V(GeodataLoader, memconservative))

// Positions matter: they pick the page titles.
enum class PageLabel { dashboard, proxies, account, profiles, tools, logs, requests, resources, connections };
// pageLabelTitleKey uses the position as an array index: logs is 5 and gives "diagnosticLogs". A
// label added at the end without a matching key would read past the array, and one added in the
// middle would shift the titles after it.
MARIGOLD_ENUM(PageLabel, MG_V(PageLabel, dashboard), MG_V(PageLabel, proxies), MG_V(PageLabel, account),
              MG_V(PageLabel, profiles), MG_V(PageLabel, tools), MG_V(PageLabel, logs), MG_V(PageLabel, requests),
              MG_V(PageLabel, resources), MG_V(PageLabel, connections))
// Message key of the page's title.
[[nodiscard]] const char *pageLabelTitleKey(PageLabel label);

// The stored and JSON text is the value name; the core keyword replaces "_" by "-".
enum class RuleAction {
    // DOMAIN_SUFFIX is thus stored as "DOMAIN_SUFFIX" and becomes "DOMAIN-SUFFIX" for the core.
    // AND, OR and NOT must stay in capitals, since the lower-case forms are operators in C++.
    DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, GEOSITE, IP_CIDR, IP_CIDR6, IP_SUFFIX, IP_ASN, GEOIP,
    SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT, IN_PORT, IN_TYPE, IN_USER, IN_NAME,
    PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_NAME, PROCESS_NAME_REGEX, UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT,
    SUB_RULE, MATCH
};
MARIGOLD_ENUM(RuleAction, MG_V(RuleAction, DOMAIN), MG_V(RuleAction, DOMAIN_SUFFIX), MG_V(RuleAction, DOMAIN_KEYWORD),
              MG_V(RuleAction, DOMAIN_REGEX), MG_V(RuleAction, GEOSITE), MG_V(RuleAction, IP_CIDR),
              MG_V(RuleAction, IP_CIDR6), MG_V(RuleAction, IP_SUFFIX), MG_V(RuleAction, IP_ASN),
              MG_V(RuleAction, GEOIP), MG_V(RuleAction, SRC_GEOIP), MG_V(RuleAction, SRC_IP_ASN),
              MG_V(RuleAction, SRC_IP_CIDR), MG_V(RuleAction, SRC_IP_SUFFIX), MG_V(RuleAction, DST_PORT),
              MG_V(RuleAction, SRC_PORT), MG_V(RuleAction, IN_PORT), MG_V(RuleAction, IN_TYPE),
              MG_V(RuleAction, IN_USER), MG_V(RuleAction, IN_NAME), MG_V(RuleAction, PROCESS_PATH),
              MG_V(RuleAction, PROCESS_PATH_REGEX), MG_V(RuleAction, PROCESS_NAME),
              MG_V(RuleAction, PROCESS_NAME_REGEX), MG_V(RuleAction, UID), MG_V(RuleAction, NETWORK),
              MG_V(RuleAction, DSCP), MG_V(RuleAction, RULE_SET), MG_V(RuleAction, AND), MG_V(RuleAction, OR),
              MG_V(RuleAction, NOT), MG_V(RuleAction, SUB_RULE), MG_V(RuleAction, MATCH))

enum class OverwriteType { standard, script, custom };
// standard is position 0, so a value-initialised OverwriteType applies neither script nor custom.
MARIGOLD_ENUM(OverwriteType, MG_V(OverwriteType, standard), MG_V(OverwriteType, script), MG_V(OverwriteType, custom))

// The name is the core's target keyword.
enum class RuleTarget { DIRECT, REJECT };
// Kept in capitals because the name itself is the keyword; changing the case would change what is
// written.
MARIGOLD_ENUM(RuleTarget, MG_V(RuleTarget, DIRECT), MG_V(RuleTarget, REJECT))

enum class RestoreStrategy { compatible, override };
// `override` is special only after a member function's declarator, so unlike `delete` it can be an
// enumerator as it stands.
MARIGOLD_ENUM(RestoreStrategy, MG_V(RestoreStrategy, compatible), MG_V(RestoreStrategy, override))

enum class Language { yaml, javaScript, json };
MARIGOLD_ENUM(Language, MG_V(Language, yaml), MG_V(Language, javaScript), MG_V(Language, json))

enum class QueryTag { proxies, access };
MARIGOLD_ENUM(QueryTag, MG_V(QueryTag, proxies), MG_V(QueryTag, access))

enum class LoadingTag { backup_restore, proxies, batteryOptimization };
// backup_restore is the one name here with an underscore. It is registered under that name, so
// restyling it would change its text too.
MARIGOLD_ENUM(LoadingTag, MG_V(LoadingTag, backup_restore), MG_V(LoadingTag, proxies),
              MG_V(LoadingTag, batteryOptimization))

enum class CoreStatus { connecting, connected, disconnected };
// connecting is position 0, so a value-initialised CoreStatus means a connection in progress and
// not a disconnected core.
MARIGOLD_ENUM(CoreStatus, MG_V(CoreStatus, connecting), MG_V(CoreStatus, connected), MG_V(CoreStatus, disconnected))

enum class RuleScene { added, disabled, custom };
MARIGOLD_ENUM(RuleScene, MG_V(RuleScene, added), MG_V(RuleScene, disabled), MG_V(RuleScene, custom))

enum class ItemPosition { start, middle, end, startAndEnd };
// These are four separate values and not bit flags: startAndEnd is 3, and comparing it with start
// or end gives false. Code that treats the first or last item specially has to test for
// startAndEnd as well.
MARIGOLD_ENUM(ItemPosition, MG_V(ItemPosition, start), MG_V(ItemPosition, middle), MG_V(ItemPosition, end),
              MG_V(ItemPosition, startAndEnd))

} // namespace marigold
