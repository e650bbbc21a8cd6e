/*
 * Turns a parsed configuration document into an object that decides which policy handles a host,
 * and reports and changes the choices of its groups. CoreConfig::fromJson does the checking: it
 * gathers the names of proxies, providers and groups, then resolves group members, refuses loops,
 * adds the GLOBAL group and last reads the rules, throwing ConfigError at the first problem it
 * does not tolerate. For a connection, route() picks a rule or the mode's fixed target, and
 * resolve() follows group choices down to an endpoint. changeProxy() writes the selection that
 * _now() reads, so later routing and proxiesJson() both show it.
 */
#include "core_config.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>

namespace marigold::tessera {

namespace {

const std::string kGlobal = "GLOBAL";
const std::string kPass = "PASS";

// The policies every configuration has, with the types the core reports.
const std::vector<std::pair<std::string, std::string>> &builtins()
{
    // An ordered list rather than a map, because proxiesJson() reports the policies in this
    // sequence.
    static const std::vector<std::pair<std::string, std::string>> kBuiltins = {
        {"DIRECT", "Direct"}, {"REJECT", "Reject"}, {"REJECT-DROP", "RejectDrop"}, {kPass, "Pass"}};
    return kBuiltins;
}

std::string lower(std::string s)
{
    // tolower accepts only unsigned char values and EOF, so the lambda parameter converts bytes
    // that would be negative as plain char, such as those of UTF-8 names.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string trim(const std::string &s)
{
    // A blank text must return early: substr with npos as its start would throw out_of_range.
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    // For " a b " the first kept index is 1 and the last is 3, so 3 - 1 + 1 = 3 characters remain:
    // "a b".
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// The result holds at least one element, even for an empty line, so callers may read parts[0]
// unchecked. A trailing comma gives a last empty part.
std::vector<std::string> splitCommas(const std::string &line)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = line.find(',', start);
        parts.push_back(trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Absent and null count as the same thing: an error when required, otherwise an empty text. An
// empty string counts as present, even for a required key.
std::string text(const Json &obj, const char *key, const std::string &where, bool required)
{
    if (!obj.contains(key) || obj[key].is_null()) {
        if (required)
            throw ConfigError(where + ": missing \"" + key + "\"");
        return {};
    }
    const Json &v = obj[key];
    if (v.is_string())
        return v.get<std::string>();
    // Scalars written without quotes are accepted in their JSON spelling: a name of 123 becomes
    // "123" and true becomes "true".
    if (v.is_number() || v.is_boolean())
        return v.dump();
    throw ConfigError(where + ": \"" + key + "\" must be a text");
}

// Strict about type: a text such as "yes" raises an error instead of falling back. Only an absent
// or null key gives the fallback.
bool flag(const Json &obj, const char *key, const std::string &where, bool fallback)
{
    if (!obj.contains(key) || obj[key].is_null())
        return fallback;
    if (!obj[key].is_boolean())
        throw ConfigError(where + ": \"" + key + "\" must be true or false");
    return obj[key].get<bool>();
}

int port(const Json &obj, const char *key, const std::string &where, bool required, int fallback)
{
    if (!obj.contains(key) || obj[key].is_null()) {
        if (required)
            throw ConfigError(where + ": missing \"" + key + "\"");
        return fallback;
    }
    const Json &v = obj[key];
    // -1 stands for "no usable number". A value of another type or a text that does not parse
    // leaves it in place, and the range check below then reports the key.
    long long value = -1;
    if (v.is_number_integer())
        value = v.get<long long>();
    else if (v.is_string()) {
        // stoll throws on texts without a leading number and on overflow. Swallowing that here
        // lets both end in the same ConfigError as an out-of-range number.
        try {
            value = std::stoll(v.get<std::string>());
        } catch (const std::exception &) {
        }
    }
    if (value < 0 || value > 65535)
        throw ConfigError(where + ": \"" + key + "\" is not a port number");
    return int(value);
}

// Returns a reference into doc, so doc must outlive the result. The static empty object gives the
// absent case something lasting to refer to.
const Json &objectOrEmpty(const Json &doc, const char *key)
{
    static const Json kEmpty = Json::object();
    if (!doc.contains(key) || doc[key].is_null())
        return kEmpty;
    if (!doc[key].is_object())
        throw ConfigError(std::string("\"") + key + "\" must be a map");
    return doc[key];
}

// Same lifetime rule as objectOrEmpty: the list belongs to doc, or is the shared empty one.
const Json &listOrEmpty(const Json &doc, const char *key, const std::string &where)
{
    static const Json kEmpty = Json::array();
    if (!doc.contains(key) || doc[key].is_null())
        return kEmpty;
    if (!doc[key].is_array())
        throw ConfigError(where + ": \"" + key + "\" must be a list");
    return doc[key];
}

ProxyNode parseNode(const Json &item, const std::string &where)
{
    if (!item.is_object())
        throw ConfigError(where + ": a proxy must be a map");
    ProxyNode node;
    node.name = text(item, "name", where, true);
    // The name is read before the other keys so that every later error can say which proxy it
    // concerns.
    const std::string at = where + " \"" + node.name + "\"";
    node.type = lower(text(item, "type", at, true));
    // Only a literal true sets this; a value of another type is ignored rather than rejected,
    // unlike in flag().
    node.tls = item.contains("tls") && item["tls"].is_boolean() && item["tls"].get<bool>();
    // Other types keep only name, type and tls, so a configuration listing them still loads and
    // can be shown. Whether a node can carry traffic is decided in resolve().
    if (node.type == "http" || node.type == "socks5") {
        node.server = text(item, "server", at, true);
        node.port = port(item, "port", at, true, 0);
        node.username = text(item, "username", at, false);
        node.password = text(item, "password", at, false);
    }
    return node;
}

// Absolute paths pass through. Relative ones are joined to homeDir, so "p/a.yaml" under "/h" gives
// "/h/p/a.yaml"; with an empty homeDir they stay relative to the working directory.
QString resolvePath(const std::string &path, const QString &homeDir)
{
    const QString p = QString::fromStdString(path);
    if (QFileInfo(p).isAbsolute() || homeDir.isEmpty())
        return p;
    return QDir(homeDir).filePath(p);
}

std::string vehicleName(const std::string &type)
{
    const std::string t = lower(type);
    if (t == "http")
        return "HTTP";
    if (t == "file")
        return "File";
    if (t == "inline")
        return "Inline";
    if (t.empty())
        return "Compatible";
    // Works on the lowered text, so "FOO" and "foo" both become "Foo".
    return upper(t.substr(0, 1)) + t.substr(1);
}

// Lines of a rule provider file: a YAML "payload" list or one entry a line.
int countRuleEntries(const QString &file)
{
    // YAML is tried first. A ConfigError is dropped on purpose, since a plain list of entries need
    // not be valid YAML; a document without a "payload" list also goes on to the line count.
    try {
        const Json doc = loadYamlFile(file);
        if (doc.contains("payload") && doc["payload"].is_array())
            return int(doc["payload"].size());
    } catch (const ConfigError &) {
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray t = line.trimmed();
        // Blank lines and comments do not count: a file of "# ads", an empty line and
        // "example.com" gives 1. This also drops the empty piece after a final newline.
        if (!t.isEmpty() && !t.startsWith('#'))
            ++count;
    }
    return count;
}

// Maps each accepted spelling to the one stored in a group's type, which _now(), changeProxy() and
// resolve() compare against. Keys are lower case, so callers lower the text before looking it up.
const std::map<std::string, std::string> &groupTypes()
{
    static const std::map<std::string, std::string> kTypes = {
        {"select", "select"}, {"selector", "select"},
        {"url-test", "url-test"}, {"urltest", "url-test"},
        {"fallback", "fallback"},
        {"load-balance", "load-balance"}, {"loadbalance", "load-balance"},
        {"relay", "relay"},
    };
    return kTypes;
}

// Rule types that carry a payload; MATCH has none and fromJson handles it apart. A type added here
// also needs a branch in _matches(), or its rules load but never match.
bool isKnownRule(const std::string &type)
{
    return type == "DOMAIN" || type == "DOMAIN-SUFFIX" || type == "DOMAIN-KEYWORD" || type == "IP-CIDR";
}

// A group's "filter" or "exclude-filter": patterns separated by a backquote,
// any of which may match a name.
std::vector<QRegularExpression> namePatterns(const Json &item, const char *key, const std::string &where)
{
    std::vector<QRegularExpression> patterns;
    const std::string joined = text(item, key, where, false);
    // Splitting an empty text would yield one empty pattern, which matches every name, so an empty
    // "exclude-filter" would drop every member.
    if (joined.empty())
        return patterns;
    for (const QString &piece : QString::fromStdString(joined).split(QLatin1Char('`'))) {
        QRegularExpression pattern(piece);
        if (!pattern.isValid())
            throw ConfigError(where + ": \"" + key + "\" holds an invalid pattern \"" + piece.toStdString() + "\"");
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

// Matching is unanchored and case-sensitive: "HK" matches "01 HK" but not "hk". An empty list
// matches nothing, so callers must test for "no filter" themselves.
bool anyMatches(const std::vector<QRegularExpression> &patterns, const std::string &name)
{
    const QString text = QString::fromStdString(name);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&text](const QRegularExpression &p) { return p.match(text).hasMatch(); });
}

// A group's "exclude-type": type names separated by "|", in any case.
std::vector<std::string> excludedTypes(const Json &item, const std::string &where)
{
    // These are compared with the type names the core reports, not the configuration's:
    // "Shadowsocks" drops ss nodes, while "ss" does not.
    std::vector<std::string> types;
    const QString joined = QString::fromStdString(text(item, "exclude-type", where, false));
    for (const QString &type : joined.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        types.push_back(lower(type.toStdString()));
    return types;
}

// A group's members as the format defines them: the proxies it names; with
// include-all or include-all-proxies every proxy of the configuration; then
// the nodes of the providers it uses, or of every proxy provider with
// include-all or include-all-providers. What include-all brings comes in name
// order. "filter" picks among what providers and include-all bring, the names
// a group lists itself stay; "exclude-filter" and "exclude-type" drop from all.
std::vector<std::string> groupMembers(const Json &item, const std::string &where, const std::set<std::string> &names,
                                      const std::vector<std::string> &allNodes,
                                      const std::vector<std::string> &allProviders,
                                      const std::map<std::string, std::vector<std::string>> &providerNodes,
                                      const std::map<std::string, std::string> &typeOf)
{
    const bool includeAll = flag(item, "include-all", where, false);
    const bool allProxies = flag(item, "include-all-proxies", where, false) || includeAll;
    const bool everyProvider = flag(item, "include-all-providers", where, false) || includeAll;
    const auto filter = namePatterns(item, "filter", where);
    const auto excludeFilter = namePatterns(item, "exclude-filter", where);
    const auto excludeType = excludedTypes(item, where);

    std::vector<std::string> members;
    std::set<std::string> seen;
    // The first occurrence of a name fixes its place and later ones are dropped. With "proxies"
    // listing A, include-all bringing A and B, and filter "B", the result is A, B: A was named by
    // the group itself, so the filter does not touch it.
    const auto add = [&](const std::string &name, bool filtered) {
        if ((!filtered || filter.empty() || anyMatches(filter, name)) && seen.insert(name).second)
            members.push_back(name);
    };
    for (const Json &member : listOrEmpty(item, "proxies", where)) {
        if (!member.is_string())
            throw ConfigError(where + ": proxy names must be texts");
        const std::string m = member.get<std::string>();
        // GLOBAL is a known name but is refused here, because it will contain every group and
        // listing it would form a loop. _checkNames() runs before GLOBAL exists and could not
        // catch that.
        if (!names.count(m) || m == kGlobal)
            throw ConfigError(where + ": proxy \"" + m + "\" not found");
        add(m, false);
    }
    if (allProxies) {
        for (const std::string &node : allNodes)
            add(node, true);
    }
    std::vector<std::string> used;
    // Taking every provider replaces the "use" list, whose entries are then not read or checked.
    if (everyProvider) {
        used = allProviders;
    } else {
        for (const Json &use : listOrEmpty(item, "use", where)) {
            if (!use.is_string())
                throw ConfigError(where + ": provider names must be texts");
            const std::string p = use.get<std::string>();
            if (std::find(allProviders.begin(), allProviders.end(), p) == allProviders.end())
                throw ConfigError(where + ": proxy provider \"" + p + "\" not found");
            used.push_back(p);
        }
    }
    for (const std::string &provider : used) {
        if (const auto nodes = providerNodes.find(provider); nodes != providerNodes.end()) {
            for (const std::string &node : nodes->second)
                add(node, true);
        }
    }

    // Runs after all sources are merged, so exclusions reach the names the group lists itself as
    // well.
    std::erase_if(members, [&](const std::string &name) {
        if (!excludeFilter.empty() && anyMatches(excludeFilter, name))
            return true;
        // A group of an unrecognised type has no entry in typeOf and is kept here; fromJson throws
        // once it reaches that group.
        const auto type = typeOf.find(name);
        return type != typeOf.end()
               && std::find(excludeType.begin(), excludeType.end(), lower(type->second)) != excludeType.end();
    });
    return members;
}

} // namespace

// Expects the lower-case type that parseNode stores. A type missing from the table gets a capital
// first letter, so "foo" becomes "Foo", and an empty one becomes "Unknown".
std::string coreTypeName(const std::string &configType)
{
    static const std::map<std::string, std::string> kNames = {
        {"http", "Http"}, {"socks5", "Socks5"}, {"ss", "Shadowsocks"}, {"ssr", "ShadowsocksR"},
        {"vmess", "Vmess"}, {"vless", "Vless"}, {"trojan", "Trojan"}, {"snell", "Snell"},
        {"hysteria", "Hysteria"}, {"hysteria2", "Hysteria2"}, {"tuic", "Tuic"},
        {"wireguard", "WireGuard"}, {"direct", "Direct"}, {"reject", "Reject"},
    };
    const auto it = kNames.find(configType);
    if (it != kNames.end())
        return it->second;
    if (configType.empty())
        return "Unknown";
    return upper(configType.substr(0, 1)) + configType.substr(1);
}

std::string coreGroupTypeName(const std::string &configType)
{
    static const std::map<std::string, std::string> kNames = {
        {"select", "Selector"}, {"url-test", "URLTest"}, {"fallback", "Fallback"},
        {"load-balance", "LoadBalance"}, {"relay", "Relay"},
    };
    const auto it = kNames.find(configType);
    return it == kNames.end() ? configType : it->second;
}

// The order of steps matters: groups may list proxies, providers' nodes and each other, and rules
// may target any of these, so each kind of name is registered before something refers to it. A
// thrown ConfigError leaves the caller without a partial configuration.
CoreConfig CoreConfig::fromJson(const Json &doc, const QString &homeDir)
{
    if (!doc.is_object())
        throw ConfigError("configuration is not a map of keys");
    CoreConfig config;
    if (doc.contains("mode") && !doc["mode"].is_null()) {
        config._mode = lower(text(doc, "mode", "configuration", false));
        if (config._mode != "rule" && config._mode != "global" && config._mode != "direct")
            throw ConfigError("unknown mode \"" + config._mode + "\"");
    }
    if (doc.contains("log-level") && !doc["log-level"].is_null())
        config._logLevel = lower(text(doc, "log-level", "configuration", false));
    // The object's own initial value serves as the fallback, so an absent key leaves the port as
    // it was.
    config._mixedPort = port(doc, "mixed-port", "configuration", false, config._mixedPort);
    config._allowLan = flag(doc, "allow-lan", "configuration", false);

    for (const Json &entry : listOrEmpty(doc, "authentication", "configuration")) {
        const std::string login = entry.is_string() ? entry.get<std::string>() : std::string();
        const auto colon = login.find(':');
        // An entry that is not a text was turned into an empty login and fails here too. A colon
        // in first place would mean an empty user name.
        if (colon == std::string::npos || colon == 0)
            throw ConfigError("authentication: every entry must be a text user:password");
        // Only the first colon separates, so a password may contain more: "a:b:c" gives user "a"
        // and password "b:c".
        config._users.emplace_back(login.substr(0, colon), login.substr(colon + 1));
    }
    // An absent or null key exempts loopback peers, but an explicit empty list exempts nobody. The
    // chosen list is copied, as one branch is a temporary.
    const Json skip = doc.contains("skip-auth-prefixes") && !doc["skip-auth-prefixes"].is_null()
                          ? listOrEmpty(doc, "skip-auth-prefixes", "configuration")
                          : Json::array({"127.0.0.1/8", "::1/128"});
    for (const Json &prefix : skip) {
        const auto subnet = QHostAddress::parseSubnet(QString::fromStdString(prefix.is_string() ? prefix.get<std::string>() : ""));
        if (subnet.first.isNull())
            throw ConfigError("skip-auth-prefixes: " + prefix.dump() + " is not an address range");
        config._skipAuth.push_back(subnet);
    }

    // Starting with GLOBAL reserves it: a proxy or group of that name fails the duplicate check.
    std::set<std::string> names = {kGlobal};
    // Every name a group can list, with the type exclude-type compares.
    std::map<std::string, std::string> typeOf;
    for (const auto &[name, type] : builtins()) {
        names.insert(name);
        typeOf[name] = type;
    }
    const auto addNode = [&](ProxyNode node, const std::string &where) {
        // insert both tests and registers the name, so a name cannot be checked and then
        // forgotten.
        if (!names.insert(node.name).second)
            throw ConfigError(where + ": the name \"" + node.name + "\" is used twice");
        typeOf[node.name] = coreTypeName(node.type);
        config._nodes.push_back(std::move(node));
    };
    // The configuration's own proxies, which include-all brings into a group.
    std::vector<std::string> ownNodes;
    for (const Json &item : listOrEmpty(doc, "proxies", "configuration")) {
        ProxyNode node = parseNode(item, "proxy");
        // Taken before the node is moved away on the next line.
        ownNodes.push_back(node.name);
        addNode(std::move(node), "proxy");
    }

    std::map<std::string, std::vector<std::string>> providerNodes;
    for (const auto &[name, value] : objectOrEmpty(doc, "proxy-providers").items()) {
        const std::string where = "proxy provider \"" + name + "\"";
        if (!value.is_object())
            throw ConfigError(where + " must be a map");
        ProviderDef provider{name, "Proxy", vehicleName(text(value, "type", where, false)), std::nullopt, 0, {}};
        // Stands when no file is found; otherwise the file's modification time replaces it.
        provider.updateAt = QDateTime::currentDateTimeUtc();
        if (value.contains("path") && value["path"].is_string())
            provider.path = value["path"].get<std::string>();
        // Providers are not downloaded here; a file already in place is used.
        if (provider.path) {
            const QString file = resolvePath(*provider.path, homeDir);
            if (QFileInfo::exists(file)) {
                provider.updateAt = QFileInfo(file).lastModified().toUTC();
                try {
                    const Json loaded = loadYamlFile(file);
                    for (const Json &item : listOrEmpty(loaded, "proxies", where)) {
                        ProxyNode node = parseNode(item, where);
                        // A provider's node whose name is taken is skipped, while the same clash
                        // among the configuration's own proxies is an error. Because of this test,
                        // addNode does not throw here.
                        if (names.count(node.name))
                            continue;
                        providerNodes[name].push_back(node.name);
                        addNode(std::move(node), where);
                    }
                } catch (const ConfigError &) {
                    // An unreadable provider file leaves the provider empty, as a
                    // failed download would.
                }
            }
        }
        // Counts the nodes kept, not those in the file: three entries of which one repeats a known
        // name give 2.
        provider.count = int(providerNodes[name].size());
        config._providers.push_back(std::move(provider));
    }

    const Json &groups = listOrEmpty(doc, "proxy-groups", "configuration");
    // The first pass only registers names and types, so that a group may list one defined further
    // down. Members are built in the second pass.
    for (const Json &item : groups) {
        if (!item.is_object())
            throw ConfigError("proxy group: a group must be a map");
        const std::string name = text(item, "name", "proxy group", true);
        if (!names.insert(name).second)
            throw ConfigError("proxy group: the name \"" + name + "\" is used twice");
        // An unknown type is passed over here and reported by the second pass.
        const auto known = groupTypes().find(lower(text(item, "type", "proxy group \"" + name + "\"", true)));
        if (known != groupTypes().end())
            typeOf[name] = coreGroupTypeName(known->second);
    }
    // Collected before the rule providers join the same list, so a group can use proxy providers
    // only.
    std::vector<std::string> providerNames;
    for (const ProviderDef &provider : config._providers)
        providerNames.push_back(provider.name);
    // Sorting this separate list gives include-all its name order, while config._nodes, and with
    // it GLOBAL, keeps the order of loading.
    std::sort(ownNodes.begin(), ownNodes.end());
    std::sort(providerNames.begin(), providerNames.end());
    for (const Json &item : groups) {
        ProxyGroupDef group;
        group.name = text(item, "name", "proxy group", true);
        const std::string where = "proxy group \"" + group.name + "\"";
        const std::string type = lower(text(item, "type", where, true));
        const auto known = groupTypes().find(type);
        if (known == groupTypes().end())
            throw ConfigError(where + ": unknown type \"" + type + "\"");
        group.type = known->second;
        group.members = groupMembers(item, where, names, ownNodes, providerNames, providerNodes, typeOf);
        // Left unset when absent, so that proxiesJson() can omit the key instead of reporting
        // false.
        if (item.contains("hidden") && item["hidden"].is_boolean())
            group.hidden = item["hidden"].get<bool>();
        group.testUrl = text(item, "url", where, false);
        group.icon = text(item, "icon", where, false);
        config._groups.push_back(std::move(group));
    }
    // Must come after all groups are built, since members may refer forward, and before GLOBAL is
    // added.
    config._checkNames();

    // GLOBAL lists all groups, then DIRECT and REJECT, then all nodes. Until a choice is made,
    // _now() takes its first member: the first group, or DIRECT when there are no groups.
    ProxyGroupDef global{kGlobal, "select", {}, std::nullopt, {}, {}};
    for (const auto &g : config._groups)
        global.members.push_back(g.name);
    global.members.insert(global.members.end(), {"DIRECT", "REJECT"});
    for (const auto &n : config._nodes)
        global.members.push_back(n.name);
    // Appended only after the loop over _groups, so GLOBAL is not a member of itself.
    config._groups.push_back(std::move(global));

    for (const Json &line : listOrEmpty(doc, "rules", "configuration")) {
        if (!line.is_string())
            throw ConfigError("rules: every rule must be a text");
        const std::string raw = line.get<std::string>();
        const auto parts = splitCommas(raw);
        RuleDef rule;
        rule.type = upper(parts[0]);
        if (rule.type == "MATCH") {
            if (parts.size() < 2)
                throw ConfigError("rule \"" + raw + "\" names no target");
            rule.target = parts[1];
        } else if (isKnownRule(rule.type)) {
            if (parts.size() < 3)
                throw ConfigError("rule \"" + raw + "\" is incomplete");
            rule.payload = parts[1];
            rule.target = parts[2];
            rule.noResolve = parts.size() > 3 && lower(parts[3]) == "no-resolve";
            // Checked at load time so that _matches() can parse the payload again without handling
            // a failure.
            if (rule.type == "IP-CIDR") {
                const auto subnet = QHostAddress::parseSubnet(QString::fromStdString(rule.payload));
                if (subnet.first.isNull())
                    throw ConfigError("rule \"" + raw + "\": not an address range");
            }
        } else {
            // Kept for its place in the list; never matches.
            config._rules.push_back(std::move(rule));
            // Skips the target check below, so a rule of an unknown type may name a policy that
            // does not exist.
            continue;
        }
        if (!names.count(rule.target))
            throw ConfigError("rule \"" + raw + "\": proxy \"" + rule.target + "\" not found");
        config._rules.push_back(std::move(rule));
    }

    for (const auto &[name, value] : objectOrEmpty(doc, "rule-providers").items()) {
        const std::string where = "rule provider \"" + name + "\"";
        if (!value.is_object())
            throw ConfigError(where + " must be a map");
        ProviderDef provider{name, "Rule", vehicleName(text(value, "type", where, false)), std::nullopt, 0, {}};
        provider.updateAt = QDateTime::currentDateTimeUtc();
        // A path takes precedence over an inline payload: if its file is missing the count stays
        // 0, even when a payload is present.
        if (value.contains("path") && value["path"].is_string()) {
            provider.path = value["path"].get<std::string>();
            const QString file = resolvePath(*provider.path, homeDir);
            if (QFileInfo::exists(file)) {
                provider.updateAt = QFileInfo(file).lastModified().toUTC();
                provider.count = countRuleEntries(file);
            }
        } else if (value.contains("payload") && value["payload"].is_array()) {
            provider.count = int(value["payload"].size());
        }
        config._providers.push_back(std::move(provider));
    }
    return config;
}

void CoreConfig::_checkNames() const
{
    // A group that reaches itself through its members can never pick a node.
    std::map<std::string, int> state; // 1 visiting, 2 done
    // Depth-first walk, in a std::function because it calls itself. With A listing B and B listing
    // A, visiting B finds A still in state 1 and throws.
    std::function<void(const ProxyGroupDef &)> visit = [&](const ProxyGroupDef &g) {
        state[g.name] = 1;
        for (const auto &m : g.members) {
            // Built-in policies and proxies are not groups and end the path.
            const ProxyGroupDef *child = _group(m);
            if (!child)
                continue;
            if (state[m] == 1)
                throw ConfigError("proxy group \"" + g.name + "\" loops back to itself through \"" + m + "\"");
            // Finished groups have state 2 and are not walked again, so two groups sharing a
            // member group is no error.
            if (state[m] == 0)
                visit(*child);
        }
        state[g.name] = 2;
    };
    for (const auto &g : _groups)
        if (state[g.name] == 0)
            visit(g);
}

// The pointer refers into _groups and holds only while that vector is unchanged. Null means that
// the name is no group.
const ProxyGroupDef *CoreConfig::_group(const std::string &name) const
{
    for (const auto &g : _groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

const ProxyNode *CoreConfig::_node(const std::string &name) const
{
    for (const auto &n : _nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// Gives the member a group currently uses, or an empty text if it has none. Only select groups
// honour a stored choice; url-test, fallback and load-balance groups use their first member, as
// nothing is measured here.
std::string CoreConfig::_now(const ProxyGroupDef &group) const
{
    if (group.members.empty())
        return {};
    if (group.type == "select") {
        const auto it = _selected.find(group.name);
        if (it != _selected.end())
            return it->second;
    }
    return group.members.front();
}

// Pairs that do not fit this configuration, such as a group it lacks, are dropped silently and the
// rest still apply.
void CoreConfig::applySelection(const std::map<std::string, std::string> &selected)
{
    for (const auto &[group, proxy] : selected)
        (void)changeProxy(group, proxy);
}

// Returns an empty text on success and otherwise the reason. All checks come before the write, so
// a refused change keeps the earlier choice, and a stored choice is a member of its group.
std::string CoreConfig::changeProxy(const std::string &group, const std::string &proxy)
{
    const ProxyGroupDef *g = _group(group);
    if (!g)
        return "proxy group \"" + group + "\" not found";
    if (g->type != "select")
        return "proxy group \"" + group + "\" picks its member itself";
    if (std::find(g->members.begin(), g->members.end(), proxy) == g->members.end())
        return "proxy \"" + proxy + "\" is not in group \"" + group + "\"";
    _selected[group] = proxy;
    return {};
}

Json CoreConfig::proxiesJson() const
{
    Json proxies = Json::object();
    // Carries the display order, groups, then built-in policies, then nodes, apart from the object
    // keyed by name.
    Json all = Json::array();
    for (const auto &g : _groups) {
        Json obj = Json::object();
        obj["name"] = g.name;
        obj["type"] = coreGroupTypeName(g.type);
        obj["all"] = g.members;
        // A relay group has no single current member, so "now" is left out.
        if (g.type != "relay")
            obj["now"] = _now(g);
        if (g.hidden)
            obj["hidden"] = *g.hidden;
        if (!g.testUrl.empty())
            obj["testUrl"] = g.testUrl;
        // Written even when empty, unlike "testUrl" and "hidden".
        obj["icon"] = g.icon;
        proxies[g.name] = std::move(obj);
        all.push_back(g.name);
    }
    for (const auto &[name, type] : builtins()) {
        proxies[name] = Json{{"name", name}, {"type", type}};
        all.push_back(name);
    }
    for (const auto &n : _nodes) {
        proxies[n.name] = Json{{"name", n.name}, {"type", coreTypeName(n.type)}};
        all.push_back(n.name);
    }
    return Json{{"proxies", std::move(proxies)}, {"all", std::move(all)}};
}

namespace {
Json providerToJson(const ProviderDef &p)
{
    Json obj = Json::object();
    obj["name"] = p.name;
    obj["type"] = p.kind;
    obj["path"] = p.path ? Json(*p.path) : Json(nullptr);
    obj["count"] = p.count;
    obj["subscription-info"] = nullptr;
    obj["vehicle-type"] = p.vehicleType;
    // fromJson stores these times in UTC, so the text ends in "Z".
    obj["update-at"] = p.updateAt.toString(Qt::ISODateWithMs).toStdString();
    return obj;
}
} // namespace

Json CoreConfig::providersJson() const
{
    Json out = Json::array();
    for (const auto &p : _providers)
        out.push_back(providerToJson(p));
    return out;
}

// Proxy providers are stored ahead of rule providers, so if both kinds use one name, the proxy
// provider is returned.
std::optional<Json> CoreConfig::providerJson(const std::string &name) const
{
    for (const auto &p : _providers)
        if (p.name == name)
            return providerToJson(p);
    return std::nullopt;
}

bool CoreConfig::needsAuth(const QHostAddress &peer) const
{
    // Without configured users nobody has to log in, whatever the exempt ranges say.
    if (_users.empty())
        return false;
    QHostAddress address = peer;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    // With no exempt ranges none_of is true, so every peer must log in.
    return std::none_of(_skipAuth.begin(), _skipAuth.end(),
                        [&address](const auto &subnet) { return address.isInSubnet(subnet); });
}

// An exact, case-sensitive comparison of both parts. It is false when no users are configured, so
// needsAuth() has to be asked first.
bool CoreConfig::checkCredentials(const std::string &user, const std::string &password) const
{
    return std::any_of(_users.begin(), _users.end(),
                       [&](const auto &entry) { return entry.first == user && entry.second == password; });
}

bool CoreConfig::_matches(const RuleDef &rule, const std::string &host) const
{
    const std::string h = lower(host);
    const std::string p = lower(rule.payload);
    if (rule.type == "MATCH")
        return true;
    if (rule.type == "DOMAIN")
        return h == p;
    // The suffix must begin at a label boundary. For "example.com", "a.example.com" matches, but
    // "badexample.com" does not: its character at 14 - 11 - 1 = 2 is "d", not a dot. The size test
    // keeps the unsigned subtractions from wrapping.
    if (rule.type == "DOMAIN-SUFFIX")
        return h == p || (h.size() > p.size() && h.compare(h.size() - p.size(), p.size(), p) == 0
                          && h[h.size() - p.size() - 1] == '.');
    if (rule.type == "DOMAIN-KEYWORD")
        return h.find(p) != std::string::npos;
    if (rule.type == "IP-CIDR") {
        // Host names are not resolved here: only address literals can match.
        const QHostAddress address(QString::fromStdString(host));
        // A host name gives a null address and so fails before the subnet test.
        return !address.isNull() && address.isInSubnet(QHostAddress::parseSubnet(QString::fromStdString(rule.payload)));
    }
    // Reached by rules of unrecognised types, which fromJson keeps in the list.
    return false;
}

// Follows each group's current member until it meets a built-in policy, a proxy or a reason to
// refuse. The answer reflects the selections at the time of the call.
RouteDecision CoreConfig::resolve(const std::string &name) const
{
    RouteDecision d;
    std::vector<std::string> groups;
    std::string current = name;
    // A fixed bound on nesting. _checkNames() already refuses loops, so it matters only for very
    // deep chains of groups.
    for (int depth = 0; depth < 64; ++depth) {
        if (current == "DIRECT") {
            d.action = RouteDecision::Action::Direct;
        } else if (current == "REJECT" || current == "REJECT-DROP") {
            d.action = RouteDecision::Action::Reject;
        } else if (current == kPass) {
            // Only a rule can hand a connection on; route() does.
            d.action = RouteDecision::Action::Refuse;
            d.refuseReason = "PASS leaves the connection to the rules after it";
        } else if (const ProxyGroupDef *g = _group(current)) {
            groups.push_back(g->name);
            if (g->type == "relay") {
                d.action = RouteDecision::Action::Refuse;
                d.refuseReason = "relay group \"" + g->name + "\" is not supported by this core";
                // Leaves the loop before an endpoint is recorded, so chains then holds groups
                // only. The empty group below does the same.
                break;
            }
            const std::string now = _now(*g);
            if (now.empty()) {
                d.action = RouteDecision::Action::Refuse;
                d.refuseReason = "proxy group \"" + g->name + "\" has no members";
                break;
            }
            current = now;
            // Skips the push after the branches, since this group is already recorded in groups.
            continue;
        } else if (const ProxyNode *n = _node(current)) {
            // Set even when the node turns out to be unsupported, so a refusal still carries it.
            d.node = *n;
            if (n->isSupported()) {
                d.action = RouteDecision::Action::Proxy;
            } else {
                d.action = RouteDecision::Action::Refuse;
                d.refuseReason = "proxy \"" + n->name + "\" of type " + n->type
                                 + (n->tls ? " with tls" : "") + " is not supported by this core (only http and socks5)";
            }
        } else {
            // fromJson checks the names that groups and rules refer to, so this answers a name
            // passed in directly.
            d.action = RouteDecision::Action::Refuse;
            d.refuseReason = "proxy \"" + current + "\" not found";
        }
        d.chains.push_back(current);
        break;
    }
    // The walk went from the outside in, so reversing puts the endpoint first: GLOBAL picking G,
    // which picks node N, gives N, G, GLOBAL.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        d.chains.push_back(*it);
    return d;
}

RouteDecision CoreConfig::route(const std::string &host) const
{
    if (_mode == "direct") {
        RouteDecision d = resolve("DIRECT");
        d.rule = "Direct";
        return d;
    }
    if (_mode == "global") {
        // No rules are consulted in this mode, so a choice that ends at PASS stays refused.
        RouteDecision d = resolve(kGlobal);
        d.rule = "Global";
        return d;
    }
    // The first matching rule in list order wins, unless it ends at PASS.
    for (const auto &rule : _rules) {
        if (!_matches(rule, host))
            continue;
        RouteDecision d = resolve(rule.target);
        // The endpoint is at the front, so this catches PASS both as the rule's own target and as
        // the current choice of a targeted group, and moves on to the next rule.
        if (!d.chains.empty() && d.chains.front() == kPass)
            continue;
        d.rule = rule.type;
        d.rulePayload = rule.payload;
        return d;
    }
    // With no rule left the connection goes out directly, reported as "Match" without a payload.
    RouteDecision d = resolve("DIRECT");
    d.rule = "Match";
    return d;
}

} // namespace marigold::tessera
