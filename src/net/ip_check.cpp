#include "net/ip_check.h"

namespace marigold {

IpInfo IpSource::read(const Json &json) const
{
    if (!json.is_object())
        throw IpFormatError();
    const auto ip = json.find(ipField.toStdString());
    const auto country = json.find(countryField.toStdString());
    if (ip == json.end() || country == json.end() || !ip->is_string() || !country->is_string())
        throw IpFormatError();
    return IpInfo{QString::fromStdString(ip->get<std::string>()), QString::fromStdString(country->get<std::string>())};
}

QList<IpSource> defaultIpSources()
{
    return {
        {QUrl(QStringLiteral("https://ipwho.is/")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://api.myip.com/")), QStringLiteral("ip"), QStringLiteral("cc")},
        {QUrl(QStringLiteral("https://ipapi.co/json")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://ident.me/json")), QStringLiteral("ip"), QStringLiteral("cc")},
        {QUrl(QStringLiteral("http://ip-api.com/json")), QStringLiteral("query"), QStringLiteral("countryCode")},
        {QUrl(QStringLiteral("https://api.ip.sb/geoip")), QStringLiteral("ip"), QStringLiteral("country_code")},
        {QUrl(QStringLiteral("https://ipinfo.io/json")), QStringLiteral("ip"), QStringLiteral("country")},
    };
}

} // namespace marigold
