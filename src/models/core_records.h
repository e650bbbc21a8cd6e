#pragma once

// What the core reports about its running state: groups and their members,
// traffic, log lines and tracked connections.

#include "models/codec.h"
#include "models/enums.h"
#include "models/rule.h"
#include "models/time_codec.h"

#include <QStringList>

#include <optional>

namespace marigold {

// A member of a group: a node, or a nested group (then `now` is its current member).
struct Proxy {
    static constexpr std::string_view typeName = "Proxy";

    QString name;
    QString type;
    std::optional<QString> now;

    static constexpr auto fields()
    {
        return std::tuple{field("name", &Proxy::name).required(), field("type", &Proxy::type).required(),
                          field("now", &Proxy::now)};
    }
    bool operator==(const Proxy &) const = default;
};

[[nodiscard]] GroupType readGroupType(const Json *value);
[[nodiscard]] Json writeGroupType(const GroupType &type);

// A proxy group as the core reports it.
struct Group {
    static constexpr std::string_view typeName = "Group";

    GroupType type = GroupType::Selector;
    QList<Proxy> all;
    std::optional<QString> now;
    std::optional<bool> hidden;
    std::optional<QString> testUrl;
    QString icon;
    QString name;

    static constexpr auto fields()
    {
        return std::tuple{field("type", &Group::type).readWith(&readGroupType).writeWith(&writeGroupType),
                          field("all", &Group::all),
                          field("now", &Group::now),
                          field("hidden", &Group::hidden),
                          field("testUrl", &Group::testUrl),
                          field("icon", &Group::icon),
                          field("name", &Group::name).required()};
    }
    bool operator==(const Group &) const = default;

    // The member to show as selected: the core's choice for groups that pick
    // their member themselves, else the given (stored) name, else `now`.
    [[nodiscard]] QString getCurrentSelectedName(const QString &proxyName) const;
};

// The first group with exactly that name.
[[nodiscard]] std::optional<Group> getGroup(const QList<Group> &groups, const QString &name);

// Upload and download in bytes: per second, or totals.
struct Traffic {
    static constexpr std::string_view typeName = "Traffic";

    double up = 0;
    double down = 0;

    static constexpr auto fields() { return std::tuple{field("up", &Traffic::up), field("down", &Traffic::down)}; }
    bool operator==(const Traffic &) const = default;

    [[nodiscard]] double speed() const { return up + down; }
    // "↑ 1.5KB/s   ↓ 0B/s"
    [[nodiscard]] QString speedText() const;
    // Two lines for the tray: "2 KB/s \n 0 B/s".
    [[nodiscard]] QString trayTitle() const;
};

// The reading time is stamped on every log line, whatever the line says.
[[nodiscard]] QString readLogDateTime(const Json *value);

// One log line of the core or of the application itself.
struct Log {
    static constexpr std::string_view typeName = "Log";

    LogLevel logLevel = LogLevel::info;
    QString payload;
    QString dateTime = readLogDateTime(nullptr);

    static constexpr auto fields()
    {
        return std::tuple{field("logLevel", "LogLevel", &Log::logLevel), field("payload", "Payload", &Log::payload),
                          field("dateTime", &Log::dateTime).readWith(&readLogDateTime)};
    }
    bool operator==(const Log &) const = default;

    // A line of the application's own, at info level, stamped now.
    [[nodiscard]] static Log app(const QString &payload);
    // The exported line: "Log(logLevel: LogLevel.info, payload: ..., dateTime: ...)".
    [[nodiscard]] QString toString() const { return print(*this); }
};

// What the core knows about one connection.
struct Metadata {
    static constexpr std::string_view typeName = "Metadata";

    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QStringList sourceGeoIP;
    QStringList destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;

    static constexpr auto fields()
    {
        using M = Metadata;
        return std::tuple{field("uid", &M::uid),
                          field("network", &M::network),
                          field("sourceIP", &M::sourceIP),
                          field("sourcePort", &M::sourcePort),
                          field("destinationIP", &M::destinationIP),
                          field("destinationPort", &M::destinationPort),
                          field("host", &M::host),
                          field("dnsMode", &M::dnsMode),
                          field("process", &M::process),
                          field("processPath", &M::processPath),
                          field("remoteDestination", &M::remoteDestination),
                          field("sourceGeoIP", &M::sourceGeoIP),
                          field("destinationGeoIP", &M::destinationGeoIP),
                          field("destinationIPASN", &M::destinationIPASN),
                          field("sourceIPASN", &M::sourceIPASN),
                          field("specialRules", &M::specialRules),
                          field("specialProxy", &M::specialProxy)};
    }
    bool operator==(const Metadata &) const = default;
};

// One connection the core tracks.
struct TrackerInfo {
    static constexpr std::string_view typeName = "TrackerInfo";

    QString id;
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start;
    Metadata metadata;
    QStringList chains;
    QString rule;
    QString rulePayload;
    std::optional<qint64> downloadSpeed;
    std::optional<qint64> uploadSpeed;

    static constexpr auto fields()
    {
        using T = TrackerInfo;
        return std::tuple{field("id", &T::id).required(),
                          field("upload", &T::upload),
                          field("download", &T::download),
                          field("start", &T::start).required(),
                          field("metadata", &T::metadata).required(),
                          field("chains", &T::chains).required(),
                          field("rule", &T::rule).required(),
                          field("rulePayload", &T::rulePayload).required(),
                          field("downloadSpeed", &T::downloadSpeed),
                          field("uploadSpeed", &T::uploadSpeed)};
    }
    bool operator==(const TrackerInfo &) const = default;
};

} // namespace marigold
