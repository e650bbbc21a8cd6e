#pragma once

// The stored records and their tables. Each record lists its columns once, in
// column order (`StoredTable<R>::columns()`); the table definition, reading a
// row, writing a whole or a partial row and the printable and JSON forms of
// rows all follow from that list (row_codec.h, instantiated in rows.cpp).
// Every member of the record's field table has a column unless the table
// names it in `notStored()`; the build refuses a record where the two differ.
//
// A column names its row field (the SQL name follows from it: disableUDP is
// disable_u_d_p) and the record member it holds. Integers, booleans,
// date-times and texts are stored as they are; enums, lists, sets, maps and
// the subscription information as TEXT through the converter of their type
// (converters.h). An adapter (`column<AsMilliseconds>`) stores a value in
// another form than the record holds it.

#include "database/converters.h"
#include "database/schema.h"
#include "models/profile.h"
#include "models/rule.h"

#include <tuple>

namespace marigold {

class SqlRow;

// The value as the record holds it.
struct AsIs {};

template<typename R, typename M, typename Via = AsIs>
struct Column {
    std::string_view field;
    M R::*member;
    std::string_view references = {}; // the table whose id this column holds
    bool defaultZero = false;

    [[nodiscard]] constexpr Column refersTo(std::string_view table) const { auto c = *this; c.references = table; return c; }
    [[nodiscard]] constexpr Column withDefaultZero() const { auto c = *this; c.defaultZero = true; return c; }
};

// A column whose value follows from the record; written, never read back.
template<typename R>
struct ComputedColumn {
    std::string_view field;
    QString (R::*compute)() const;
};

template<typename Via = AsIs, typename R, typename M>
constexpr Column<R, M, Via> column(std::string_view field, M R::*member)
{
    return {field, member};
}

template<typename R>
constexpr ComputedColumn<R> computed(std::string_view field, QString (R::*compute)() const)
{
    return {field, compute};
}

// The table of a stored record: its name, the names of its row record and
// companion, its primary key (an INTEGER key is SQLite's rowid) and columns.
template<typename R>
struct StoredTable;

struct TableDefaults {
    static constexpr std::string_view primaryKey = "id";
    // Off for a table that nothing writes but the schema.
    static constexpr bool checksIntegrity = true;
    // Members of the record's field table that no column holds, on purpose.
    static constexpr auto notStored() { return std::tuple{}; }
};

template<>
struct StoredTable<Profile> : TableDefaults {
    static constexpr std::string_view name = "profiles";
    static constexpr std::string_view rowName = "RawProfile";
    static constexpr std::string_view companionName = "ProfilesCompanion";
    static constexpr auto columns()
    {
        using P = Profile;
        return std::tuple{column("id", &P::id),
                          column("label", &P::label),
                          column("currentGroupName", &P::currentGroupName),
                          column("url", &P::url),
                          column("lastUpdateDate", &P::lastUpdateDate),
                          column("overwriteType", &P::overwriteType),
                          column("scriptId", &P::scriptId),
                          column<AsMilliseconds>("autoUpdateDurationMillis", &P::autoUpdateDuration),
                          column("subscriptionInfo", &P::subscriptionInfo),
                          column("autoUpdate", &P::autoUpdate),
                          column("selectedMap", &P::selectedMap),
                          column("unfoldSet", &P::unfoldSet),
                          column("order", &P::order)};
    }
};

template<>
struct StoredTable<Script> : TableDefaults {
    static constexpr std::string_view name = "scripts";
    static constexpr std::string_view rowName = "RawScript";
    static constexpr std::string_view companionName = "ScriptsCompanion";
    static constexpr auto columns()
    {
        return std::tuple{column("id", &Script::id), column("label", &Script::label),
                          column("lastUpdateTime", &Script::lastUpdateTime)};
    }
};

template<>
struct StoredTable<Rule> : TableDefaults {
    static constexpr std::string_view name = "rules";
    static constexpr std::string_view rowName = "RawRule";
    static constexpr std::string_view companionName = "RulesCompanion";
    // A rule's place lives in its link.
    static constexpr auto notStored() { return std::tuple{&Rule::order}; }
    static constexpr auto columns()
    {
        return std::tuple{column("id", &Rule::id),
                          column("ruleAction", &Rule::ruleAction),
                          column("content", &Rule::content),
                          column("ruleTarget", &Rule::ruleTarget),
                          column("ruleProvider", &Rule::ruleProvider),
                          column("subRule", &Rule::subRule),
                          column("noResolve", &Rule::noResolve).withDefaultZero(),
                          column("src", &Rule::src).withDefaultZero()};
    }
};

// The id is the link key; reading drops it, as it follows from the other columns.
template<>
struct StoredTable<ProfileRuleLink> : TableDefaults {
    static constexpr std::string_view name = "profile_rule_mapping";
    static constexpr std::string_view rowName = "RawProfileRuleLink";
    static constexpr std::string_view companionName = "ProfileRuleLinksCompanion";
    static constexpr auto columns()
    {
        using L = ProfileRuleLink;
        return std::tuple{computed("id", &L::key), column("profileId", &L::profileId).refersTo("profiles"),
                          column("ruleId", &L::ruleId).refersTo("rules"), column("scene", &L::scene),
                          column("order", &L::order)};
    }
};

template<>
struct StoredTable<ProxyGroup> : TableDefaults {
    static constexpr std::string_view name = "proxy_groups";
    static constexpr std::string_view rowName = "RawProxyGroup";
    static constexpr std::string_view companionName = "ProxyGroupsCompanion";
    static constexpr auto columns()
    {
        using G = ProxyGroup;
        return std::tuple{column("id", &G::id),
                          column("profileId", &G::profileId).refersTo("profiles"),
                          column("name", &G::name),
                          column<AsGroupTypeText>("type", &G::type),
                          column("proxies", &G::proxies),
                          column("use", &G::use),
                          column("url", &G::url),
                          column("interval", &G::interval),
                          column("timeout", &G::timeout),
                          column("maxFailedTimes", &G::maxFailedTimes),
                          column("lazy", &G::lazy),
                          column("disableUDP", &G::disableUDP),
                          column("filter", &G::filter),
                          column("excludeFilter", &G::excludeFilter),
                          column("excludeType", &G::excludeType),
                          column("expectedStatus", &G::expectedStatus),
                          column("includeAll", &G::includeAll),
                          column("includeAllProxies", &G::includeAllProxies),
                          column("includeAllProviders", &G::includeAllProviders),
                          column("hidden", &G::hidden),
                          column("icon", &G::icon),
                          column("order", &G::order)};
    }
};

// An icon of a remote address and when it was last shown; the table is part of
// the schema, nothing reads or writes it yet.
struct Icon {
    QString url;
    qint64 lastAccessed = 0;
    bool operator==(const Icon &) const = default;
};

template<>
struct StoredTable<Icon> : TableDefaults {
    static constexpr std::string_view name = "icon_records";
    static constexpr std::string_view rowName = "IconRecord";
    static constexpr std::string_view companionName = "IconRecordsCompanion";
    static constexpr std::string_view primaryKey = "url";
    static constexpr bool checksIntegrity = false;
    static constexpr auto columns()
    {
        return std::tuple{column("url", &Icon::url), column("lastAccessed", &Icon::lastAccessed)};
    }
};

namespace detail {
template<typename P, typename Q>
constexpr bool sameMember(P, Q)
{
    return false;
}
template<typename R, typename M>
constexpr bool sameMember(M R::*a, M R::*b)
{
    return a == b;
}
template<typename C, typename P>
constexpr bool holds(const C &c, P member)
{
    if constexpr (requires { c.member; })
        return sameMember(c.member, member);
    else
        return false;
}
template<typename R, typename M>
constexpr bool namedNotStored(M R::*member)
{
    return std::apply([member](auto... m) { return (sameMember(m, member) || ...); }, StoredTable<R>::notStored());
}
// A computed column holds no field.
template<typename R, typename C>
constexpr bool holdsAField(const C &c)
{
    if constexpr (requires { c.member; })
        return std::apply([&c](const auto &...f) { return (sameMember(f.member, c.member) || ...); }, R::fields());
    else
        return true;
}
} // namespace detail

// The position of the member's column; -1 for a member that has none.
template<typename R, typename M>
[[nodiscard]] constexpr int columnOf(M R::*member)
{
    return std::apply(
        [member](const auto &...c) {
            int index = 0;
            int found = -1;
            ((found = found < 0 && detail::holds(c, member) ? index : found, ++index), ...);
            return found;
        },
        StoredTable<R>::columns());
}

// Each member of the record's field table has a column or is named in
// notStored() (not both), and each column holds a member of the field table.
// A record without a field table (a schema-only table) has nothing to match.
template<typename R>
[[nodiscard]] constexpr bool columnsMatchFields()
{
    if constexpr (!Record<R>) {
        return true;
    } else {
        const bool fieldsPlaced = std::apply(
            [](const auto &...f) {
                return (((columnOf(f.member) >= 0) != detail::namedNotStored<R>(f.member)) && ...);
            },
            R::fields());
        const bool columnsKnown = std::apply(
            [](const auto &...c) { return (detail::holdsAField<R>(c) && ...); }, StoredTable<R>::columns());
        return fieldsPlaced && columnsKnown;
    }
}

// The table of a stored record, built from its columns.
template<typename R>
[[nodiscard]] const TableInfo &tableOf();

// A row of a record's table as read: the record itself, with the row's forms.
template<typename R>
struct Row : R {
    static_assert(columnsMatchFields<R>(),
                  "each field of a stored record needs a column or a place in notStored(), and each column a field");

    // One result row (keys "column", or "prefix.column" for a join). Throws
    // RowReadError for a NULL in a non-null column or a value its converter refuses.
    [[nodiscard]] static Row map(const SqlRow &row, const QString &tablePrefix = {});
    // The whole row: every non-nullable column, a nullable one only when not null.
    [[nodiscard]] ColumnValues toColumns() const;
    // RawRule(id: 1, ruleAction: RuleAction.DOMAIN, ...), values as the row holds them.
    [[nodiscard]] QString toString() const;
    // The row fields by name: date-times in milliseconds, enums by name.
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static const TableInfo &tableInfo() { return tableOf<R>(); }
    bool operator==(const Row &) const = default;
};


// A partial row to write: the columns marked present, with the record's values
// for them. Made from a record, every column is present; a present null writes NULL.
template<typename R>
class Companion {
public:
    Companion() = default;
    explicit Companion(R values) : _values(std::move(values)), _present(allColumns()) {}

    // Gives the member's column this value and marks it present.
    template<typename M, typename V>
    Companion &set(M R::*member, V &&value)
    {
        _values.*member = std::forward<V>(value);
        _present |= bit(member);
        return *this;
    }
    // Leaves the member's column out: an insert gives it its default, an update keeps it.
    template<typename M>
    Companion &omit(M R::*member)
    {
        _present &= ~bit(member);
        return *this;
    }
    [[nodiscard]] const R &values() const { return _values; }
    [[nodiscard]] ColumnValues toColumns() const;
    // ProfilesCompanion(id: Value(5), label: Value(y), currentGroupName: Value.absent(), ...)
    [[nodiscard]] QString toString() const;
    [[nodiscard]] static const TableInfo &tableInfo() { return tableOf<R>(); }
    bool operator==(const Companion &) const = default;

private:
    static constexpr quint64 allColumns()
    {
        return (quint64(1) << std::tuple_size_v<decltype(StoredTable<R>::columns())>) - 1;
    }
    template<typename M>
    static quint64 bit(M R::*member)
    {
        const int index = columnOf(member);
        Q_ASSERT(index >= 0);
        return index < 0 ? 0 : quint64(1) << index;
    }

    R _values{};
    quint64 _present = 0;
};

using RawProfile = Row<Profile>;
using RawScript = Row<Script>;
using RawRule = Row<Rule>;
using RawProfileRuleLink = Row<ProfileRuleLink>;
using RawProxyGroup = Row<ProxyGroup>;
using IconRecord = Row<Icon>;

using ProfilesCompanion = Companion<Profile>;
using ScriptsCompanion = Companion<Script>;
using RulesCompanion = Companion<Rule>;
using ProfileRuleLinksCompanion = Companion<ProfileRuleLink>;
using ProxyGroupsCompanion = Companion<ProxyGroup>;

// The row codecs are instantiated once, in rows.cpp.
#define MARIGOLD_STORED_RECORD(keyword, R)                                                                            \
    keyword template const TableInfo &tableOf<R>();                                                                    \
    keyword template struct Row<R>;                                                                                    \
    keyword template class Companion<R>;
MARIGOLD_STORED_RECORD(extern, Profile)
MARIGOLD_STORED_RECORD(extern, Script)
MARIGOLD_STORED_RECORD(extern, Rule)
MARIGOLD_STORED_RECORD(extern, ProfileRuleLink)
MARIGOLD_STORED_RECORD(extern, ProxyGroup)
MARIGOLD_STORED_RECORD(extern, Icon)

} // namespace marigold
