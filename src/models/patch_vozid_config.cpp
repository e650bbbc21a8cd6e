#include "models/patch_vozid_config.h"

namespace marigold {

namespace {

// A damaged nested part never makes the patch unreadable: it falls back whole.
template<typename T>
T readOrDefault(const Json *json)
{
    if (!json || json->is_null())
        return T{};
    try {
        return fromJson<T>(*json);
    } catch (const std::exception &) {
        return T{};
    }
}

// The part must at least be an object; what is inside is read tolerantly.
void requirePatchObject(const Json *json)
{
    if (json && !json->is_null() && !json->is_object())
        throwWrongType("Map", *json);
}

} // namespace

Tun Tun::safeFormJson(const Json *json)
{
    return readOrDefault<Tun>(json);
}

Tun Tun::getRealTun(RouteMode) const
{
    Tun real = *this;
    real.autoRoute = true;
    real.routeAddress.clear();
    return real;
}

Dns Dns::safeDnsFromJson(const Json &json)
{
    return readOrDefault<Dns>(&json);
}

GeoXUrl GeoXUrl::safeFormJson(const Json *json)
{
    return readOrDefault<GeoXUrl>(json);
}

namespace detail {

Tun readPatchTun(const Json *json)
{
    requirePatchObject(json);
    return Tun::safeFormJson(json);
}

Dns readPatchDns(const Json *json)
{
    requirePatchObject(json);
    if (!json || json->is_null())
        return Dns{};
    return Dns::safeDnsFromJson(*json);
}

GeoXUrl readPatchGeoXUrl(const Json *json)
{
    requirePatchObject(json);
    return GeoXUrl::safeFormJson(json);
}

FindProcessMode readFindProcessMode(const Json *json)
{
    // Tolerant: a value of another type counts as unknown, like an unknown text.
    if (!json || !json->is_string())
        return FindProcessMode::always;
    return enumTryFromText<FindProcessMode>(QString::fromStdString(json->get<std::string>()))
        .value_or(FindProcessMode::always);
}

} // namespace detail

} // namespace marigold
