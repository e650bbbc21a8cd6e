/*
 * Merges the user's settings into a profile document and turns the result into YAML text plus its
 * MD5. makeRealProfile owns the document and hands it by reference to one helper after another,
 * each editing its own keys in place; the task variant runs the same merge on a worker thread. The
 * order matters: setDns leaves "dns" a map for appendSystemDns, and buildRules empties the
 * profile's rule list before the new one is stored. A shape that a helper cannot work with ends
 * the merge with ProfileShapeError, so no partial result comes back.
 */
#include "core/final_config.h"

#include "common/background_task.h"
#include "common/yaml.h"
#include "models/app_state.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

namespace marigold {

namespace {

const std::string kSystemDns = "system://";

// Words for the ProfileShapeError messages. The library's signed, unsigned and floating types
// share the default branch.
std::string shapeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: return "a map";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::null: return "null";
    default: return "a number";
    }
}

// A missing or null key becomes an empty map; anything else but a map fails.
Json &mapAt(Json &parent, const char *key)
{
    // Indexing inserts a null for a missing key, so one null test covers both the missing and the
    // empty case. The reference points into the parent, so writes through it change the document.
    Json &value = parent[key];
    if (value.is_null())
        value = Json::object();
    if (!value.is_object())
        throw ProfileShapeError(std::string("The profile's \"") + key + "\" must be a map, not " + shapeName(value));
    return value;
}

// Host and nameserver-policy values: several addresses in one text become a
// list; a single one stays exactly as the user typed it.
Json splitAddresses(const QString &value)
{
    Json pieces = Json::array();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        const bool separator = i == value.size() || value[i] == u',' || value[i] == u' ' || value[i] == u';';
        if (!separator)
            continue;
        if (i > start)
            pieces.push_back(toStd(value.mid(start, i - start)));
        start = i + 1;
    }
    if (pieces.size() < 2)
        return toStd(value);
    return pieces;
}

std::string md5Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// What a value reads as when written out as text: a port number becomes
// "443", a range stays "8000-9000".
std::string textForm(const Json &value)
{
    // dump() would put quotes around a text, so texts are taken as they are and only other values
    // are dumped.
    if (value.is_string())
        return value.get<std::string>();
    return value.dump();
}

// Overwrites without looking: whatever the profile held under these keys is lost.
void setPatchScalars(Json &config, const PatchVozidConfig &patch)
{
    config["external-controller"] = toStd(enumText(patch.externalController));
    config["external-ui"] = "";
    config["interface-name"] = "";
    config["external-ui-url"] = "";
    config["tcp-concurrent"] = patch.tcpConcurrent;
    config["unified-delay"] = patch.unifiedDelay;
    config["ipv6"] = patch.ipv6;
    config["log-level"] = toStd(enumName(patch.logLevel));
    config["port"] = patch.port;
    config["socks-port"] = patch.socksPort;
    config["keep-alive-interval"] = patch.keepAliveInterval;
    config["mixed-port"] = patch.mixedPort;
    config["redir-port"] = patch.redirPort;
    config["tproxy-port"] = patch.tproxyPort;
    config["find-process-mode"] = toStd(enumName(patch.findProcessMode));
    config["allow-lan"] = patch.allowLan;
    config["mode"] = toStd(enumName(patch.mode));
}

// Sets only the keys named here; others that the profile has under "tun" stay as they were.
void setTun(Json &config, const Tun &tun)
{
    Json &target = mapAt(config, "tun");
    target["enable"] = tun.enable;
    target["device"] = toStd(tun.device);
    target["dns-hijack"] = toJson(tun.dnsHijack);
    target["stack"] = toStd(enumName(tun.stack));
    target["route-address"] = toJson(tun.routeAddress);
    target["auto-route"] = tun.autoRoute;
}

// The core wants sniffer ports as texts.
void normaliseSnifferPorts(Json &config)
{
    // A sniffer that is missing or no map is left alone, while a "sniff" of the wrong shape fails
    // the merge.
    const auto sniffer = config.find("sniffer");
    if (sniffer == config.end() || !sniffer->is_object())
        return;
    const auto sniff = sniffer->find("sniff");
    if (sniff == sniffer->end() || sniff->is_null())
        return;
    if (!sniff->is_object())
        throw ProfileShapeError(std::string("The profile's \"sniffer.sniff\" must be a map, not ") + shapeName(*sniff));
    for (auto it = sniff->begin(); it != sniff->end(); ++it) {
        // A protocol named with nothing under it ("QUIC:") is the core's to read.
        if (it->is_null())
            continue;
        if (!it->is_object())
            throw ProfileShapeError("The profile's \"sniffer.sniff." + it.key() + "\" must be a map, not " + shapeName(*it));
        const auto ports = it->find("ports");
        if (ports == it->end() || !ports->is_array())
            continue;
        // Built beside the old list, then moved over it: [80, "8080-8880"] becomes ["80",
        // "8080-8880"]. A "ports" value that is no list never gets here and keeps its form.
        Json texts = Json::array();
        for (const auto &port : *ports)
            texts.push_back(textForm(port));
        *ports = std::move(texts);
    }
}

// Downloaded providers live under the profile's own folder, one file per URL.
void setProviderPaths(Json &config, const char *key, const QString &folder)
{
    const auto providers = config.find(key);
    if (providers == config.end() || !providers->is_object())
        return;
    for (auto &provider : *providers) {
        if (!provider.is_object())
            continue;
        const auto type = provider.find("type");
        if (type == provider.end() || *type != "http")
            continue;
        const auto url = provider.find("url");
        if (url == provider.end() || url->is_null())
            continue;
        // The file name is the MD5 of the URL alone, so a provider keeps its file when it is
        // renamed, and two entries with the same URL in one section share a file. A path given by
        // the profile is replaced.
        provider["path"] = QDir::cleanPath(folder + QLatin1Char('/') + QString::fromStdString(md5Hex(textForm(*url))))
                               .toStdString();
    }
}

// Adds to the profile's hosts: the user's entry wins for a name both have, and the profile's other
// names remain.
void setHosts(Json &config, const OrderedMap<QString> &hosts)
{
    Json &target = mapAt(config, "hosts");
    for (const auto &[name, value] : hosts)
        target[toStd(name)] = splitAddresses(value);
}

// The profile's own DNS section survives only if it is enabled and no override is asked for.
// Otherwise the user's section replaces it whole, with no key-by-key merge. An "enable" that is
// missing or not a boolean counts as off.
void setDns(Json &config, const Dns &patchDns, bool overrideDns)
{
    Json &target = mapAt(config, "dns");
    const auto enable = target.find("enable");
    const bool profileDnsEnabled = enable != target.end() && enable->is_boolean() && enable->get<bool>();
    if (profileDnsEnabled && !overrideDns)
        return;
    Dns chosen = patchDns;
    // Added only when the profile brought no enabled DNS; an override of an enabled section takes
    // the user's nameservers as they are.
    if (!profileDnsEnabled)
        chosen.nameserver.append(QString::fromStdString(kSystemDns));
    target = toJson(chosen);
    // Written after toJson so that the split addresses are what ends up under "nameserver-policy".
    Json policy = Json::object();
    for (const auto &[pattern, value] : chosen.nameserverPolicy)
        policy[toStd(pattern)] = splitAddresses(value);
    target["nameserver-policy"] = std::move(policy);
}

// Puts the system resolver last in the nameserver list unless it is already there, as it can be
// after setDns added it. Needs "dns" to be a map, which setDns ensures. A missing or null list
// counts as empty.
void appendSystemDns(Json &config)
{
    Json &dns = config["dns"];
    Json nameserver = Json::array();
    if (const auto it = dns.find("nameserver"); it != dns.end() && !it->is_null()) {
        if (!it->is_array())
            throw ProfileShapeError(std::string("The profile's \"dns.nameserver\" must be a list, not ") + shapeName(*it));
        nameserver = *it;
    }
    for (const auto &server : nameserver) {
        if (server == kSystemDns)
            return;
    }
    nameserver.push_back(kSystemDns);
    dns["nameserver"] = std::move(nameserver);
}

// The profile's rule lines, moved out of the document: the final rules take
// their place, so the profile's list is never copied.
Json takeProfileRules(Json &config)
{
    const auto it = config.find("rules");
    if (it == config.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw ProfileShapeError(std::string("The profile's \"rules\" must be a list, not ") + shapeName(*it));
    // Checks each line before anything is moved; fallbackTarget relies on this when it reads the
    // lines as strings.
    for (const auto &line : *it) {
        if (!line.is_string())
            throw ProfileShapeError(std::string("The profile's \"rules\" must hold texts, not ") + shapeName(line));
    }
    return std::move(*it);
}

// Looks at the rule's target, not its action: such a rule asks to go wherever the profile's MATCH
// line goes.
bool targetsMatch(const Rule &rule)
{
    return rule.ruleTarget && rule.ruleTarget->compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
}

// The target of the profile's last MATCH line that names one.
std::optional<QString> fallbackTarget(const Json &lines)
{
    // Walks backwards, so the first hit is the last such line. MATCH lines without a target are
    // passed over, and with no hit the added rules keep their target as written.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // A fixed id: a drawn one is never used here.
        const Rule rule = Rule::parse(QString::fromStdString(it->get<std::string>()), 0);
        if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->isEmpty())
            return rule.ruleTarget;
    }
    return std::nullopt;
}

// Chooses between two sources. A non-empty state.rules replaces the profile's rules, which are
// then neither read nor checked; otherwise the added rules go in front of the profile's lines.
Json buildRules(Json &config, const MakeRealProfileState &state)
{
    Json out = Json::array();
    if (!state.rules.isEmpty()) {
        for (const Rule &rule : state.rules)
            out.push_back(toStd(rule.rawValue()));
        return out;
    }
    Json lines = takeProfileRules(config);
    if (state.addedRules.isEmpty())
        return lines;

    // The profile's lines are parsed only if an added rule needs the target, so an unreadable line
    // cannot fail a merge that has no use for it. If the last MATCH line names "Proxy", an added
    // rule aimed at MATCH is written with the target "Proxy".
    std::optional<QString> fallback;
    if (std::any_of(state.addedRules.begin(), state.addedRules.end(), targetsMatch))
        fallback = fallbackTarget(lines);
    // The reserve is reached through the underlying array. With 3 added rules and 1000 lines it
    // makes room for 1003 at once.
    out.get_ref<Json::array_t &>().reserve(std::size_t(state.addedRules.size()) + lines.size());
    for (const Rule &rule : state.addedRules) {
        if (fallback && targetsMatch(rule)) {
            Rule retargeted = rule;
            retargeted.ruleTarget = fallback;
            out.push_back(toStd(retargeted.rawValue()));
        } else {
            out.push_back(toStd(rule.rawValue()));
        }
    }
    for (auto &line : lines)
        out.push_back(std::move(line));
    return out;
}

} // namespace

RealProfile makeRealProfile(MakeRealProfileState state)
{
    // Refers into the by-value state, so the edits, including those made before a throw, touch
    // only this call's copy.
    Json &config = state.rawConfig;
    if (!config.is_object())
        throw ProfileShapeError(std::string("The profile must be a map, not ") + shapeName(config));
    const PatchVozidConfig &patch = state.realPatchConfig;

    setPatchScalars(config, patch);
    setTun(config, patch.tun);
    config["geodata-loader"] = toStd(enumName(patch.geodataLoader));
    normaliseSnifferPorts(config);
    // Guarantees a map for the "store-selected" write below, which would throw on a text or a
    // list.
    mapAt(config, "profile");

    const QString providersRoot = state.profilesPath + QStringLiteral("/providers/") + QString::number(state.profileId);
    setProviderPaths(config, "proxy-providers", providersRoot + QStringLiteral("/proxies"));
    setProviderPaths(config, "rule-providers", providersRoot + QStringLiteral("/rules"));

    config["profile"]["store-selected"] = false;
    config["geox-url"] = toJson(patch.geoXUrl);
    config["global-ua"] = toStd(patch.globalUa.value_or(state.defaultUA));
    setHosts(config, patch.hosts);
    setDns(config, patch.dns, state.overrideDns);
    if (state.appendSystemDns)
        appendSystemDns(config);

    // Must run before "rules" is assigned, because it takes the profile's lines from that key.
    Json rules = buildRules(config, state);
    if (!state.proxyGroups.isEmpty())
        config["proxy-groups"] = toJson(state.proxyGroups);
    config["rules"] = std::move(rules);

    // Encoded once, with the hash taken over these same bytes, so text and MD5 belong together.
    const std::string text = yaml().encode(config);
    return {QString::fromStdString(text), QString::fromStdString(md5Hex(text))};
}

QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state)
{
    // The lambda owns the state, so the caller's copy may go away while the worker runs; mutable
    // lets it move the state on instead of copying it.
    return runInBackground([state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); });
}

} // namespace marigold
