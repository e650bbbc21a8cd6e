/*
 * Builds the settings cells from the field list of Config at compile time. partCell makes one
 * provider per field, and the named providers below are picked from those by member pointer. The
 * same field list drives both directions: seedParts spreads a Config over the cells, and readParts
 * gathers the cells into a Config again.
 */
#include "providers/settings_providers.h"

#include "net/request.h"

#include <utility>

namespace marigold {

namespace {

// Every settings cell follows from a field of Config: a part added there is
// seeded at start, and saved with the rest, without another list to extend.
constexpr auto kParts = Config::fields();
constexpr std::size_t kPartCount = std::tuple_size_v<decltype(kParts)>;

// Left undefined, so a list entry that is not a Field of Config fails to compile.
template<typename F>
struct PartOf;
template<typename M>
struct PartOf<Field<Config, M>> {
    using type = M;
};
// kParts is constexpr and therefore const. Without removing that, the element types would be const
// too and would not match the PartOf specialisation.
template<std::size_t I>
using PartType = typename PartOf<std::tuple_element_t<I, std::remove_const_t<decltype(kParts)>>>::type;

// The cell of the I-th part, named after its key, starting at the part's default.
template<std::size_t I>
const Provider<PartType<I>> &partCell()
{
    constexpr auto part = std::get<I>(kParts);
    // A function-local static is built on first use, so the namespace-level providers below can
    // copy from it during static initialisation.
    static const Provider<PartType<I>> provider =
        valueProvider<PartType<I>>(QStringLiteral("config.") + toQString(part.key), Config().*(part.member));
    return provider;
}

// Chosen for members of different types, whose pointers cannot be compared with each other.
// Members of one type go to the overload below, which compares the pointers themselves.
template<typename A, typename B>
constexpr bool sameMember(A, B)
{
    return false;
}

template<typename M>
constexpr bool sameMember(M a, M b)
{
    return a == b;
}

template<typename M>
constexpr std::size_t partIndex(M Config::*member)
{
    return std::apply(
        [member](const auto &...f) {
            // Walks the fields in order and keeps the first match. If the third field matches,
            // found becomes 2 and stays 2, because it no longer equals kPartCount. Without a match
            // it ends as kPartCount, which cellOf rejects at compile time.
            std::size_t index = 0;
            std::size_t found = kPartCount;
            ((found = found == kPartCount && sameMember(f.member, member) ? index : found, ++index), ...);
            return found;
        },
        kParts);
}

template<auto Member>
const auto &cellOf()
{
    constexpr std::size_t index = partIndex(Member);
    static_assert(index < kPartCount, "not a field of Config");
    return partCell<index>();
}

// Starts from a default Config and overwrites each listed field with its cell's value. A member
// absent from the field list would keep its default.
template<std::size_t... I>
Config readParts(StateContainer &c, std::index_sequence<I...>)
{
    Config config;
    ((config.*(std::get<I>(kParts).member) = c.read(partCell<I>())), ...);
    return config;
}

template<std::size_t... I>
QList<Seed> seedParts(const Config &config, std::index_sequence<I...>)
{
    return {seedOf(partCell<I>(), config.*(std::get<I>(kParts).member))...};
}

} // namespace

const Provider<AppSettingProps> appSettingProvider = cellOf<&Config::appSettingProps>();
const Provider<WindowProps> windowSettingProvider = cellOf<&Config::windowProps>();
const Provider<VpnProps> vpnSettingProvider = cellOf<&Config::vpnProps>();
const Provider<NetworkProps> networkSettingProvider = cellOf<&Config::networkProps>();
const Provider<ThemeProps> themeSettingProvider = cellOf<&Config::themeProps>();
const Provider<std::optional<qint64>> currentProfileIdProvider = cellOf<&Config::currentProfileId>();
const Provider<std::optional<DAVProps>> davSettingProvider = cellOf<&Config::davProps>();
const Provider<bool> overrideDnsProvider = cellOf<&Config::overrideDns>();
const Provider<QList<HotKeyAction>> hotKeyActionsProvider = cellOf<&Config::hotKeyActions>();
const Provider<ProxiesStyleProps> proxiesStyleSettingProvider = cellOf<&Config::proxiesStyleProps>();
const Provider<PatchVozidConfig> patchVozidConfigProvider = cellOf<&Config::patchVozidConfig>();
const Provider<QStringList> excludeSSIDsProvider = cellOf<&Config::excludeSSIDs>();
const Provider<MariAccountProps> mariAccountSettingProvider = cellOf<&Config::mariAccountProps>();

// Reads every part, so the whole Config follows a change to any one setting.
const Provider<Config> configProvider = derivedProvider<Config>(
    "configProvider", [](StateContainer &c) { return readParts(c, std::make_index_sequence<kPartCount>()); }, true);

QList<Seed> buildConfigOverrides(const Config &config)
{
    return seedParts(config, std::make_index_sequence<kPartCount>());
}

// Reads the setting on each call, so a changed user agent applies from the next call on.
QString downloadUa(StateContainer &state)
{
    return downloadUserAgent(state.read(patchVozidConfigProvider).globalUa);
}

} // namespace marigold
