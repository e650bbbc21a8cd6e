#pragma once

// The messages exchanged with the core: requests, replies and events, the
// parameter records sent as request data and the records read from replies.

#include "models/codec.h"
#include "models/enums.h"
#include "models/patch_vozid_config.h"
#include "models/profile.h"
#include "models/time_codec.h"

#include <QStringList>

#include <optional>

namespace marigold {

// Reader of an enum field that must be present: a missing value is an
// argument error listing the supported texts, like an unknown one.
template<Enumeration E>
E readRequiredEnum(const Json *value)
{
    if (!value || value->is_null())
        throwMissingEnumText(enumSupportedTexts<E>());
    return Codec<E>::read(*value);
}

// The name printed between angle brackets after a generic record's name.
template<typename T>
struct TypeLabel {
    static QString name()
    {
        if constexpr (Record<T>)
            return toQString(T::typeName);
        else if constexpr (std::is_same_v<T, QString>)
            return QStringLiteral("String");
        else if constexpr (std::is_same_v<T, bool>)
            return QStringLiteral("bool");
        else if constexpr (std::is_integral_v<T>)
            return QStringLiteral("int");
        else if constexpr (std::is_floating_point_v<T>)
            return QStringLiteral("double");
        else
            return QStringLiteral("dynamic");
    }
};

// Success with a value, or an error with a message.
template<typename T>
struct Result {
    std::optional<T> data;
    ResultType type = ResultType::success;
    QString message;

    [[nodiscard]] static Result success(std::optional<T> data) { return Result{std::move(data), ResultType::success, {}}; }
    [[nodiscard]] static Result error(QString message)
    {
        return Result{std::nullopt, ResultType::error, std::move(message)};
    }
    [[nodiscard]] bool isSuccess() const { return type == ResultType::success; }
    bool operator==(const Result &) const = default;

    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("Result<%1>(data: %2, type: %3, message: %4)")
            .arg(TypeLabel<T>::name(), print(data), enumPrint(type), message);
    }
};

// A request to the core.
struct Action {
    static constexpr std::string_view typeName = "Action";

    ActionMethod method = ActionMethod::message;
    Json data; // null when the request has none
    QString id;

    static constexpr auto fields()
    {
        return std::tuple{field("method", &Action::method).readWith(&readRequiredEnum<ActionMethod>),
                          field("data", &Action::data), field("id", &Action::id)};
    }
    bool operator==(const Action &) const = default;
};

// A parameter record travels as its JSON text, inside the request's data.
template<Record T>
[[nodiscard]] Json encodeParams(const T &params)
{
    return toJson(params).dump();
}

[[nodiscard]] ResultType readResultCode(const Json *value);
[[nodiscard]] Json writeResultCode(const ResultType &type);

// A reply of the core; an empty id marks an event carried in `data`.
struct ActionResult {
    static constexpr std::string_view typeName = "ActionResult";

    ActionMethod method = ActionMethod::message;
    Json data;
    std::optional<QString> id;
    ResultType code = ResultType::success;

    static constexpr auto fields()
    {
        using A = ActionResult;
        return std::tuple{field("method", &A::method).readWith(&readRequiredEnum<ActionMethod>),
                          field("data", &A::data), field("id", &A::id),
                          field("code", &A::code).readWith(&readResultCode).writeWith(&writeResultCode)};
    }
    bool operator==(const ActionResult &) const = default;

    [[nodiscard]] bool isEvent() const { return id && id->isEmpty(); }
    // Only the reply of getConfig is looked at this way: an error carries the
    // data's text (a text as it is, anything else in JSON form, null as "null").
    [[nodiscard]] Result<Json> toResult() const &;
    // The same, taking the data over.
    [[nodiscard]] Result<Json> toResult() &&;
};

// The same as fromJson<ActionResult>, taking the data over instead of copying
// it: replies such as the proxy table are large.
[[nodiscard]] ActionResult readActionResult(Json &&json);

// What the core reports unasked: log lines, delays, connections, loaded
// providers and its own crash.
struct CoreEvent {
    static constexpr std::string_view typeName = "CoreEvent";

    CoreEventType type = CoreEventType::log;
    Json data;

    static constexpr auto fields()
    {
        return std::tuple{field("type", &CoreEvent::type).readWith(&readRequiredEnum<CoreEventType>),
                          field("data", &CoreEvent::data)};
    }
    bool operator==(const CoreEvent &) const = default;
};

struct InitParams {
    static constexpr std::string_view typeName = "InitParams";

    QString homeDir;
    int version = 0;

    static constexpr auto fields()
    {
        return std::tuple{field("homeDir", "home-dir", &InitParams::homeDir), field("version", &InitParams::version)};
    }
    bool operator==(const InitParams &) const = default;
};

struct SetupParams {
    static constexpr std::string_view typeName = "SetupParams";

    OrderedMap<QString> selectedMap;
    QString testUrl;

    static constexpr auto fields()
    {
        return std::tuple{field("selectedMap", "selected-map", &SetupParams::selectedMap),
                          field("testUrl", "test-url", &SetupParams::testUrl)};
    }
    bool operator==(const SetupParams &) const = default;
};

// The part of the core patch that is applied to a running core.
struct UpdateParams {
    static constexpr std::string_view typeName = "UpdateParams";

    Tun tun;
    int mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::always;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    bool tcpConcurrent = false;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    bool unifiedDelay = false;

    static constexpr auto fields()
    {
        using U = UpdateParams;
        return std::tuple{field("tun", &U::tun),
                          field("mixedPort", "mixed-port", &U::mixedPort),
                          field("allowLan", "allow-lan", &U::allowLan),
                          field("findProcessMode", "find-process-mode", &U::findProcessMode),
                          field("mode", &U::mode),
                          field("logLevel", "log-level", &U::logLevel),
                          field("ipv6", &U::ipv6),
                          field("tcpConcurrent", "tcp-concurrent", &U::tcpConcurrent),
                          field("externalController", "external-controller", &U::externalController),
                          field("unifiedDelay", "unified-delay", &U::unifiedDelay)};
    }
    bool operator==(const UpdateParams &) const = default;
};

struct ChangeProxyParams {
    static constexpr std::string_view typeName = "ChangeProxyParams";

    QString groupName;
    QString proxyName;

    static constexpr auto fields()
    {
        return std::tuple{field("groupName", "group-name", &ChangeProxyParams::groupName),
                          field("proxyName", "proxy-name", &ChangeProxyParams::proxyName)};
    }
    bool operator==(const ChangeProxyParams &) const = default;
};

[[nodiscard]] Json readJsonObject(const Json *value);

// The core's proxy table: every proxy and group object by name, and the names in its order.
struct ProxiesData {
    static constexpr std::string_view typeName = "ProxiesData";

    Json proxies = Json::object();
    QStringList all;

    static constexpr auto fields()
    {
        return std::tuple{field("proxies", &ProxiesData::proxies).readWith(&readJsonObject),
                          field("all", &ProxiesData::all).required()};
    }
    bool operator==(const ProxiesData &) const = default;
};

// The same as fromJson<ProxiesData>, taking the table over instead of copying it.
[[nodiscard]] ProxiesData readProxiesData(Json &&json);

// One delay test; -1 stands for a test that got no reply.
struct Delay {
    static constexpr std::string_view typeName = "Delay";

    QString name;
    QString url;
    std::optional<int> value;

    static constexpr auto fields()
    {
        return std::tuple{field("name", &Delay::name).required(), field("url", &Delay::url).required(),
                          field("value", &Delay::value)};
    }
    bool operator==(const Delay &) const = default;
};

// The core writes the quota with capitalised keys; null gives null, missing values 0.
[[nodiscard]] std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json *value);
[[nodiscard]] Json subscriptionInfoToCore(const std::optional<SubscriptionInfo> &info);

// A proxy or rule provider of the running configuration.
struct ExternalProvider {
    static constexpr std::string_view typeName = "ExternalProvider";

    QString name;
    QString type;
    std::optional<QString> path;
    int count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    QString vehicleType;
    QDateTime updateAt;

    static constexpr auto fields()
    {
        using E = ExternalProvider;
        return std::tuple{field("name", &E::name).required(),
                          field("type", &E::type).required(),
                          field("path", &E::path),
                          field("count", &E::count).required(),
                          field("subscriptionInfo", "subscription-info", &E::subscriptionInfo)
                              .readWith(&subscriptionInfoFormCore)
                              .writeWith(&subscriptionInfoToCore),
                          field("vehicleType", "vehicle-type", &E::vehicleType).required(),
                          field("updateAt", "update-at", &E::updateAt).required()};
    }
    bool operator==(const ExternalProvider &) const = default;
};

} // namespace marigold
