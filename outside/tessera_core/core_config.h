#pragma once

#include "yaml_json.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marigold::tessera {

struct ProxyNode {
    std::string name;
    std::string type; // as the configuration writes it: http, socks5, vmess, ...
    std::string server;
    int port = 0;
    std::string username;
    std::string password;
    bool tls = false;

    [[nodiscard]] bool isSupported() const { return (type == "http" && !tls) || type == "socks5"; }
};

struct ProxyGroupDef {
    std::string name;
    std::string type; // select, url-test, fallback, load-balance, relay
    std::vector<std::string> members;
    std::optional<bool> hidden;
    std::string testUrl;
    std::string icon;
};

struct RuleDef {
    std::string type; // upper case
    std::string payload;
    std::string target;
    bool noResolve = false;
};

struct ProviderDef {
    std::string name;
    std::string kind; // "Proxy" or "Rule"
    std::string vehicleType; // "HTTP", "File", "Inline"
    std::optional<std::string> path;
    int count = 0;
    QDateTime updateAt;
};

// Where one connection goes.
struct RouteDecision {
    enum class Action { Direct, Reject, Proxy, Refuse };
    Action action = Action::Direct;
    ProxyNode node; // for Proxy and Refuse
    std::vector<std::string> chains; // innermost first, as connections list them
    std::string rule;
    std::string rulePayload;
    std::string refuseReason;
};

// The running configuration: nodes, groups with their current selection,
// rules and providers. Built from the parsed YAML; throws ConfigError for a
// configuration that cannot run.
class CoreConfig {
public:
    CoreConfig() = default;
    static CoreConfig fromJson(const Json &doc, const QString &homeDir);

    [[nodiscard]] std::string mode() const { return _mode; }
    void setMode(const std::string &mode) { _mode = mode; }
    [[nodiscard]] std::string logLevel() const { return _logLevel; }
    void setLogLevel(const std::string &level) { _logLevel = level; }
    [[nodiscard]] int mixedPort() const { return _mixedPort; }
    void setMixedPort(int port) { _mixedPort = port; }
    [[nodiscard]] bool allowLan() const { return _allowLan; }
    void setAllowLan(bool allow) { _allowLan = allow; }

    // Applies a saved selection; entries that do not fit are ignored.
    void applySelection(const std::map<std::string, std::string> &selected);
    // Empty on success, else why not.
    [[nodiscard]] std::string changeProxy(const std::string &group, const std::string &proxy);

    [[nodiscard]] Json proxiesJson() const;
    [[nodiscard]] Json providersJson() const;
    [[nodiscard]] std::optional<Json> providerJson(const std::string &name) const;
    [[nodiscard]] const std::vector<ProviderDef> &providers() const { return _providers; }

    // Whether a client at this address must log in to the mixed port.
    [[nodiscard]] bool needsAuth(const QHostAddress &peer) const;
    [[nodiscard]] bool checkCredentials(const std::string &user, const std::string &password) const;

    [[nodiscard]] RouteDecision route(const std::string &host) const;
    // Follows a group's selection down to a node; for delay tests.
    [[nodiscard]] RouteDecision resolve(const std::string &name) const;

private:
    void _checkNames() const;
    [[nodiscard]] std::string _now(const ProxyGroupDef &group) const;
    [[nodiscard]] const ProxyGroupDef *_group(const std::string &name) const;
    [[nodiscard]] const ProxyNode *_node(const std::string &name) const;
    [[nodiscard]] bool _matches(const RuleDef &rule, const std::string &host) const;

    std::string _mode = "rule";
    std::string _logLevel = "info";
    int _mixedPort = 7890;
    bool _allowLan = false;
    std::vector<ProxyNode> _nodes;
    std::vector<ProxyGroupDef> _groups; // the configuration's groups, then GLOBAL
    std::vector<RuleDef> _rules;
    std::vector<ProviderDef> _providers;
    std::map<std::string, std::string> _selected;
    std::vector<std::pair<std::string, std::string>> _users;
    std::vector<std::pair<QHostAddress, int>> _skipAuth;
};

[[nodiscard]] std::string coreTypeName(const std::string &configType);
[[nodiscard]] std::string coreGroupTypeName(const std::string &configType);

} // namespace marigold::tessera
