/*
 * Each record lists its members in a `fields()` table, which the record codec walks to read, write
 * and print it, and compares by value through a defaulted `operator==`. The bounded lists add a
 * codec of their own so that `AppState` can print them. At the end, the `VM` templates bundle two
 * to five loose values into one comparable value and share `detail::printTuple` for their text
 * form.
 */
#pragma once

// Records that carry run-time state between parts of the application: what a
// profile's setup depends on, the inputs of background tasks and the result
// of a migration or restore.

#include "common/fixed_list.h"
#include "models/codec.h"
#include "models/core_message.h"
#include "models/core_records.h"
#include "models/patch_vozid_config.h"
#include "models/profile.h"
#include "models/proxy_state.h"
#include "models/rule.h"
#include "models/view_state.h"

namespace marigold {

// Only `print` is provided, so a record holding such a list can be printed, while `toJson` or
// `fromJson` on it would not compile. The text has the form of a plain list, without the capacity.
template<typename T>
struct Codec<FixedList<T>> {
    static QString print(const FixedList<T> &v) { return Codec<QList<T>>::print(v.list()); }
};

// The style of system bars; nothing to set on a desktop.
struct SystemUiOverlayStyle {
    // `typeName` together with `fields()` satisfies the `Record` concept, which is what selects
    // the record codec for a struct.
    static constexpr std::string_view typeName = "SystemUiOverlayStyle";

    // The empty table is valid: the record prints as `SystemUiOverlayStyle()` and is written as an
    // empty object.
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const SystemUiOverlayStyle &) const = default;
};

// Capacities of the bounded run-time lists at start, and of the log and
// connection lists after the current profile changed.
inline constexpr int kLogsCapacity = 1000;
inline constexpr int kRequestsCapacity = 1000;
inline constexpr int kTrafficsCapacity = 30;
inline constexpr int kProfileChangeCapacity = 500;

// The seed of the run-time state, built once at start.
struct AppState {
    static constexpr std::string_view typeName = "AppState";

    bool isInit = false;
    bool backBlock = false;
    PageLabel pageLabel = PageLabel::dashboard;
    QList<Package> packages;
    int sortNum = 0;
    QSizeF viewSize{0, 0};
    double sideWidth = 0;
    DelayMap delayMap;
    QList<Group> groups;
    int checkIpNum = 0;
    Brightness brightness = Brightness::light;
    std::optional<qint64> runTime; // ms since start; absent while stopped
    QList<ExternalProvider> providers;
    std::optional<QString> localIp;
    // The braces pass a capacity to the list's constructor, so they set a bound and not a first
    // element.
    FixedList<TrackerInfo> requests{kRequestsCapacity};
    int version = 0;
    FixedList<Log> logs{kLogsCapacity};
    FixedList<Traffic> traffics{kTrafficsCapacity};
    Traffic totalTraffic;
    bool realTunEnable = false;
    bool loading = false;
    SystemUiOverlayStyle systemUiOverlayStyle;
    CoreStatus coreStatus = CoreStatus::connecting;

    // Printing follows the order of this table, not the order of declaration. A member missing
    // from it would still take part in `operator==` but would not show in the printed text, so a
    // new member has to be added in both places.
    static constexpr auto fields()
    {
        using A = AppState;
        return std::tuple{field("isInit", &A::isInit), field("backBlock", &A::backBlock),
                          field("pageLabel", &A::pageLabel), field("packages", &A::packages),
                          field("sortNum", &A::sortNum), field("viewSize", &A::viewSize),
                          field("sideWidth", &A::sideWidth), field("delayMap", &A::delayMap),
                          field("groups", &A::groups), field("checkIpNum", &A::checkIpNum),
                          field("brightness", &A::brightness), field("runTime", &A::runTime),
                          field("providers", &A::providers), field("localIp", &A::localIp),
                          field("requests", &A::requests), field("version", &A::version), field("logs", &A::logs),
                          field("traffics", &A::traffics), field("totalTraffic", &A::totalTraffic),
                          field("realTunEnable", &A::realTunEnable), field("loading", &A::loading),
                          field("systemUiOverlayStyle", &A::systemUiOverlayStyle),
                          field("coreStatus", &A::coreStatus)};
    }
    // The lists are compared element by element, so the cost grows with their length. `QSizeF`
    // compares with a small tolerance, whereas `sideWidth` has to match exactly.
    bool operator==(const AppState &) const = default;
};

// What the applied profile depends on.
struct SetupState {
    static constexpr std::string_view typeName = "SetupState";

    std::optional<qint64> profileId;
    // Keeps a refreshed profile distinct from its earlier state even when the id and the other
    // members are the same.
    std::optional<qint64> profileLastUpdateDate; // milliseconds since the epoch
    OverwriteType overwriteType = OverwriteType::standard;
    QList<Rule> rules;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> addedRules;
    std::optional<Script> script;
    bool overrideDns = false;
    Dns dns;

    // None of the fields is marked required, so a key that is absent or null leaves the default
    // given above.
    static constexpr auto fields()
    {
        using S = SetupState;
        return std::tuple{field("profileId", &S::profileId), field("profileLastUpdateDate", &S::profileLastUpdateDate),
                          field("overwriteType", &S::overwriteType), field("rules", &S::rules),
                          field("proxyGroups", &S::proxyGroups), field("addedRules", &S::addedRules),
                          field("script", &S::script), field("overrideDns", &S::overrideDns), field("dns", &S::dns)};
    }
    // Lists are equal only with the same elements in the same order, so moving a rule makes two
    // states differ just as adding one does.
    bool operator==(const SetupState &) const = default;
};

// Input of the final configuration task, copied to the worker.
struct MakeRealProfileState {
    static constexpr std::string_view typeName = "MakeRealProfileState";

    QString profilesPath;
    // Not optional here, unlike in `SetupState`: the caller must have an id before it fills in
    // this record.
    qint64 profileId = 0;
    // Starts as an empty object because a default-constructed `Json` is null, which would print as
    // `null` instead of `{}` and is not an object to code that checks.
    Json rawConfig = Json::object();
    PatchVozidConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> rules;
    QList<Rule> addedRules;
    QString defaultUA;

    static constexpr auto fields()
    {
        using M = MakeRealProfileState;
        return std::tuple{field("profilesPath", &M::profilesPath), field("profileId", &M::profileId),
                          field("rawConfig", &M::rawConfig), field("realPatchConfig", &M::realPatchConfig),
                          field("overrideDns", &M::overrideDns), field("appendSystemDns", &M::appendSystemDns),
                          field("proxyGroups", &M::proxyGroups), field("rules", &M::rules),
                          field("addedRules", &M::addedRules), field("defaultUA", &M::defaultUA)};
    }
    bool operator==(const MakeRealProfileState &) const = default;
};

// The result of a migration or a restore.
struct MigrationData {
    static constexpr std::string_view typeName = "MigrationData";

    // Written as null when absent, and a null is read back as absent, so the difference between no
    // map and an empty one survives a round trip through JSON.
    std::optional<Json> configMap; // absent, not empty, when there is none
    QList<Rule> rules;
    QList<Script> scripts;
    QList<Profile> profiles;
    QList<ProfileRuleLink> links;
    QList<ProxyGroup> proxyGroups;

    static constexpr auto fields()
    {
        using M = MigrationData;
        return std::tuple{field("configMap", &M::configMap), field("rules", &M::rules),
                          field("scripts", &M::scripts), field("profiles", &M::profiles), field("links", &M::links),
                          field("proxyGroups", &M::proxyGroups)};
    }
    bool operator==(const MigrationData &) const = default;
};

namespace detail {
// Builds the text shared by the `VM` templates. Two values give `VM2<L1, L2>(a: v1, b: v2)`, where
// L1 and L2 are the labels of the types and v1 and v2 come from `print`, so each type needs both a
// `TypeLabel` and a `Codec`.
template<typename... Ts>
QString printTuple(const char *name, const std::tuple<const Ts &...> &values)
{
    QStringList types{TypeLabel<Ts>::name()...};
    QString out = QString::fromLatin1(name) + QLatin1Char('<') + types.join(QStringLiteral(", ")) + QStringLiteral(">(");
    // The five names limit the tuple to five values. The index is not checked, so a wider template
    // needs a longer array.
    static constexpr const char *names[] = {"a", "b", "c", "d", "e"};
    std::size_t i = 0;
    // The fold over the comma operator runs from left to right, which keeps `i` in step with the
    // value being printed; the separator is left out while `i` is 0.
    std::apply([&](const auto &...v) {
        ((out += (i ? QStringLiteral(", ") : QString()) + QLatin1String(names[i]) + QStringLiteral(": ") + print(v), ++i),
         ...);
    }, values);
    return out + QLatin1Char(')');
}
} // namespace detail

// Several selected values as one, for cells and task arguments. Values with
// different type arguments are never equal.
template<typename A, typename B>
struct VM2 {
    A a;
    B b;
    // Chosen when both sides have the same type arguments, since a non-template is preferred to
    // the template below. That template lets a comparison of different instantiations compile and
    // answer false, even for values such as 1 and 1.0.
    bool operator==(const VM2 &) const = default;
    template<typename A2, typename B2>
    bool operator==(const VM2<A2, B2> &) const { return false; }
    // In a const method `std::tie` yields const references, as `printTuple` expects, so the values
    // are not copied for printing.
    [[nodiscard]] QString toString() const { return detail::printTuple<A, B>("VM2", std::tie(a, b)); }
};

// Equality goes by position: the same three values in another order make a different bundle.
template<typename A, typename B, typename C>
struct VM3 {
    A a;
    B b;
    C c;
    bool operator==(const VM3 &) const = default;
    template<typename A2, typename B2, typename C2>
    bool operator==(const VM3<A2, B2, C2> &) const { return false; }
    [[nodiscard]] QString toString() const { return detail::printTuple<A, B, C>("VM3", std::tie(a, b, c)); }
};

template<typename A, typename B, typename C, typename D>
struct VM4 {
    A a;
    B b;
    C c;
    D d;
    bool operator==(const VM4 &) const = default;
    template<typename A2, typename B2, typename C2, typename D2>
    bool operator==(const VM4<A2, B2, C2, D2> &) const { return false; }
    [[nodiscard]] QString toString() const { return detail::printTuple<A, B, C, D>("VM4", std::tie(a, b, c, d)); }
};

template<typename A, typename B, typename C, typename D, typename E>
struct VM5 {
    A a;
    B b;
    C c;
    D d;
    E e;
    bool operator==(const VM5 &) const = default;
    template<typename A2, typename B2, typename C2, typename D2, typename E2>
    bool operator==(const VM5<A2, B2, C2, D2, E2> &) const { return false; }
    [[nodiscard]] QString toString() const
    {
        // The type arguments are spelled out so that the labels name the declared types, in the
        // order of the members.
        return detail::printTuple<A, B, C, D, E>("VM5", std::tie(a, b, c, d, e));
    }
};

} // namespace marigold
