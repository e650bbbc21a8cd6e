/*
 * Turns the JSON fault file into one checked RouteFault per route and hands out single entries by
 * name. Nothing is cached: faultFor and checkFaults both go through readFaults, which opens and
 * parses the file again and passes each entry to parseFault. An entry that is wrong anywhere makes
 * the whole read throw, so a mistake under one route also fails the lookup of another.
 */
#include "faults.h"

#include <QFile>

#include <set>
#include <stdexcept>

namespace marigold::accountservice {

using Json = nlohmann::ordered_json;

namespace {

const std::set<std::string> &routeNames()
{
    static const std::set<std::string> kNames = {
        "root", "login", "getUserInfo", "getSubscribe", "checkLogin", "changePassword", "doh", "subscription",
        "manifest", "generate204", "ip1", "ip2", "ip3", "ip4", "ip5", "ip6", "ip7",
    };
    return kNames;
}

RouteFault parseFault(const std::string &route, const Json &entry)
{
    // An unknown name is an error here because a misspelt route would otherwise sit in the map and
    // never match a lookup.
    if (!isRouteName(route))
        throw std::runtime_error("unknown route \"" + route + "\"");
    if (!entry.is_object())
        throw std::runtime_error(route + ": not an object");
    RouteFault f;
    // A value of the wrong type makes get throw, for instance a string under "hang"; readFaults
    // catches that and adds the file's path.
    for (const auto &[key, value] : entry.items()) {
        if (key == "delay-ms")
            f.delayMs = value.get<int>();
        else if (key == "hang")
            f.hang = value.get<bool>();
        else if (key == "status")
            f.status = value.get<int>();
        else if (key == "empty-body")
            f.emptyBody = value.get<bool>();
        else if (key == "invalid-json")
            f.invalidJson = value.get<bool>();
        else if (key == "message")
            f.message = value.get<std::string>();
        else if (key == "errors")
            f.errors = value;
        else if (key == "body")
            f.body = value;
        else if (key == "redirect")
            f.redirect = value.get<std::string>();
        else
            throw std::runtime_error(route + ": unknown switch \"" + key + "\"");
    }
    // An unset status skips the check, so the route keeps its own. 100 and 599 pass, 99 and 600 do
    // not.
    if (f.status && (*f.status < 100 || *f.status > 599))
        throw std::runtime_error(route + ": status out of range");
    if (!f.redirect.empty() && f.redirect != "same-origin" && f.redirect != "cross-origin")
        throw std::runtime_error(route + ": redirect must be same-origin or cross-origin");
    if (f.delayMs < 0)
        throw std::runtime_error(route + ": delay-ms must not be negative");
    return f;
}

std::map<std::string, RouteFault> readFaults()
{
    std::map<std::string, RouteFault> out;
    const QString path = qEnvironmentVariable(kFaultsVariable);
    // An unset or empty variable means no faults at all, whereas a path that cannot be opened is
    // an error.
    if (path.isEmpty())
        return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the fault file " + path.toStdString());
    try {
        const Json doc = Json::parse(file.readAll().toStdString());
        for (const auto &[key, value] : doc.items()) {
            if (key != "routes")
                throw std::runtime_error("unknown key \"" + key + "\"");
            for (const auto &[route, entry] : value.items())
                out[route] = parseFault(route, entry);
        }
    } catch (const std::exception &e) {
        // Parse errors, type errors and parseFault's own messages all leave with the path in
        // front, such as "fault file /tmp/f.json: login: status out of range".
        throw std::runtime_error("fault file " + path.toStdString() + ": " + e.what());
    }
    return out;
}

} // namespace

bool isRouteName(const std::string &name)
{
    return routeNames().count(name) > 0;
}

std::optional<RouteFault> faultFor(const std::string &route)
{
    auto faults = readFaults();
    const auto it = faults.find(route);
    if (it == faults.end())
        return std::nullopt;
    // The map is a local copy that dies on return, so its entry can be moved out.
    return std::move(it->second);
}

void checkFaults()
{
    (void)readFaults();
}

} // namespace marigold::accountservice
