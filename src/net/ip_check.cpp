/*
 * Pairs service addresses with the JSON field names their answers use, then reads an IP and a
 * country out of such an answer. The pairing goes by position alone, so the order of the addresses
 * has to match the table in ipSourcesAt.
 */
#include "net/ip_check.h"

#include "common/errors.h"
#include "net/endpoints.h"

#include <array>
#include <utility>

namespace marigold {

IpInfo IpSource::read(const Json &json) const
{
    if (!json.is_object())
        throw IpFormatError();
    const auto ip = json.find(ipField.toStdString());
    const auto country = json.find(countryField.toStdString());
    // Both fields have to be strings: a null or numeric country throws just as an absent one does.
    if (ip == json.end() || country == json.end() || !ip->is_string() || !country->is_string())
        throw IpFormatError();
    return IpInfo{QString::fromStdString(ip->get<std::string>()), QString::fromStdString(country->get<std::string>())};
}

QList<IpSource> ipSourcesAt(const QStringList &urls)
{
    static const std::array<std::pair<const char *, const char *>, kIpSourceCount> kFields = {{
        {"ip", "country_code"},
        {"ip", "cc"},
        {"ip", "country_code"},
        {"ip", "cc"},
        {"query", "countryCode"},
        {"ip", "country_code"},
        {"ip", "country"},
    }};
    // The loop below indexes both lists up to kIpSourceCount, so a shorter list has to stop here.
    if (urls.size() != kIpSourceCount)
        throw ArgumentError("IP check: " + std::to_string(kIpSourceCount) + " sources needed, got "
                            + std::to_string(urls.size()));
    QList<IpSource> sources;
    for (int i = 0; i < kIpSourceCount; ++i)
        sources.push_back({QUrl(urls[i]), QString::fromLatin1(kFields[i].first), QString::fromLatin1(kFields[i].second)});
    return sources;
}

QList<IpSource> defaultIpSources()
{
    return ipSourcesAt(endpoints().ipSources);
}

} // namespace marigold
