/*
 * Holds an IP address and its country code as texts, and lists both with their keys for the codec.
 */
#pragma once

#include "models/codec.h"

namespace marigold {

struct IpInfo {
    static constexpr std::string_view typeName = "IpInfo";

    QString ip;
    QString countryCode;

    static constexpr auto fields()
    {
        return std::tuple{field("ip", &IpInfo::ip), field("countryCode", &IpInfo::countryCode)};
    }
    bool operator==(const IpInfo &) const = default;
};

} // namespace marigold
