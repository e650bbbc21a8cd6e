/*
 * Describes the user's core settings as plain structs whose member initializers are the defaults
 * and whose field lists tie each member to its serialized name. The top-level struct holds the
 * TUN, DNS and geodata parts by value and gives them, and the process-finding mode, their own
 * readers. Those readers decide how much damage is tolerated: a nested part with bad content falls
 * back as a whole, while a part of the wrong kind is reported as an error.
 */
#pragma once

#include "models/codec.h"
#include "models/enums.h"

#include <QStringList>

namespace marigold {

// The core's TUN device.
struct Tun {
    static constexpr std::string_view typeName = "Tun";

    bool enable = true;
    QString device = QStringLiteral("MARIGOLD");
    // getRealTun turns this on in the copy it returns, so the stored value does not affect that
    // result.
    bool autoRoute = false;
    TunStack stack = TunStack::mixed;
    QStringList dnsHijack = {QStringLiteral("any:53")};
    // Kept and compared like the other members, but emptied in the copy that getRealTun returns.
    QStringList routeAddress;

    // Where a field has two texts, the second is the dashed spelling, as auto-route for autoRoute;
    // one text serves where both would be the same. A new member needs an entry here as well,
    // since the defaulted comparison picks it up by itself but this list does not.
    static constexpr auto fields()
    {
        return std::tuple{field("enable", &Tun::enable), field("device", &Tun::device),
                          field("autoRoute", "auto-route", &Tun::autoRoute), field("stack", &Tun::stack),
                          field("dnsHijack", "dns-hijack", &Tun::dnsHijack),
                          field("routeAddress", "route-address", &Tun::routeAddress)};
    }
    bool operator==(const Tun &) const = default;

    // Absent, or anything wrong inside, gives the default Tun.
    [[nodiscard]] static Tun safeFormJson(const Json *json);
    // What the core is given: routing on, no explicit route addresses.
    [[nodiscard]] Tun getRealTun(RouteMode routeMode) const;
};

// When the core prefers the fallback resolvers.
struct FallbackFilter {
    static constexpr std::string_view typeName = "FallbackFilter";

    bool geoip = true;
    QString geoipCode = QStringLiteral("CN");
    QStringList geosite;
    // A /4 prefix fixes the top four bits, so this matches IPv4 addresses whose first octet is 240
    // to 255.
    QStringList ipcidr = {QStringLiteral("240.0.0.0/4")};
    QStringList domain = {QStringLiteral("+.google.com"), QStringLiteral("+.facebook.com"),
                          QStringLiteral("+.youtube.com")};

    static constexpr auto fields()
    {
        return std::tuple{field("geoip", &FallbackFilter::geoip),
                          field("geoipCode", "geoip-code", &FallbackFilter::geoipCode),
                          field("geosite", &FallbackFilter::geosite), field("ipcidr", &FallbackFilter::ipcidr),
                          field("domain", &FallbackFilter::domain)};
    }
    bool operator==(const FallbackFilter &) const = default;
};

// The core's DNS block.
struct Dns {
    static constexpr std::string_view typeName = "Dns";

    bool enable = true;
    // The all-zero host listens on every IPv4 interface. Port 1053 lies above 1023, so Unix-like
    // systems do not ask for extra rights to bind it, as they commonly do for port 53.
    QString listen = QStringLiteral("0.0.0.0:1053");
    bool preferH3 = false;
    bool useHosts = true;
    bool useSystemHosts = true;
    bool respectRules = false;
    bool ipv6 = false;
    // A bare IP address can be contacted without a lookup, unlike the nameserver URLs below, whose
    // host names must themselves be resolved first.
    QStringList defaultNameserver = {QStringLiteral("223.5.5.5")};
    DnsMode enhancedMode = DnsMode::fakeIp;
    // A /16 prefix leaves 16 host bits, so the range spans 65536 addresses.
    QString fakeIpRange = QStringLiteral("198.18.0.1/16");
    QStringList fakeIpFilter = {QStringLiteral("*.lan"), QStringLiteral("localhost.ptlogin2.qq.com")};
    // Entry order shows in the output but does not count in comparisons: two Dns values that
    // differ only in the order of these entries are equal. The string lists around it do compare
    // by order.
    OrderedMap<QString> nameserverPolicy = {
        {QStringLiteral("www.baidu.com"), QStringLiteral("114.114.114.114")},
        {QStringLiteral("+.internal.crop.com"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("geosite:cn"), QStringLiteral("https://doh.pub/dns-query")},
    };
    QStringList nameserver = {QStringLiteral("https://doh.pub/dns-query"),
                              QStringLiteral("https://dns.alidns.com/dns-query")};
    QStringList fallback = {QStringLiteral("tls://8.8.4.4"), QStringLiteral("tls://1.1.1.1")};
    QStringList proxyServerNameserver = {QStringLiteral("https://doh.pub/dns-query")};
    // Held by value, so FallbackFilter has to be defined above. An exception while reading the
    // filter reaches the handler around the whole Dns read, so the entire Dns block returns to its
    // defaults, not just this part.
    FallbackFilter fallbackFilter;

    static constexpr auto fields()
    {
        return std::tuple{field("enable", &Dns::enable),
                          field("listen", &Dns::listen),
                          field("preferH3", "prefer-h3", &Dns::preferH3),
                          field("useHosts", "use-hosts", &Dns::useHosts),
                          field("useSystemHosts", "use-system-hosts", &Dns::useSystemHosts),
                          field("respectRules", "respect-rules", &Dns::respectRules),
                          field("ipv6", &Dns::ipv6),
                          field("defaultNameserver", "default-nameserver", &Dns::defaultNameserver),
                          field("enhancedMode", "enhanced-mode", &Dns::enhancedMode),
                          field("fakeIpRange", "fake-ip-range", &Dns::fakeIpRange),
                          field("fakeIpFilter", "fake-ip-filter", &Dns::fakeIpFilter),
                          field("nameserverPolicy", "nameserver-policy", &Dns::nameserverPolicy),
                          field("nameserver", &Dns::nameserver),
                          field("fallback", &Dns::fallback),
                          field("proxyServerNameserver", "proxy-server-nameserver", &Dns::proxyServerNameserver),
                          field("fallbackFilter", "fallback-filter", &Dns::fallbackFilter)};
    }
    bool operator==(const Dns &) const = default;

    // Anything wrong inside gives the default Dns.
    [[nodiscard]] static Dns safeDnsFromJson(const Json &json);
};

// Download locations of the core's geodata files.
struct GeoXUrl {
    static constexpr std::string_view typeName = "GeoXUrl";

    // In these paths "latest" is the name of a release tag, so the URL stays the same when the
    // files under that tag are replaced.
    QString mmdb = QStringLiteral("https://github.com/vozid/rule-data/releases/download/latest/geoip.metadb");
    QString asn = QStringLiteral("https://github.com/vozid/rule-data/releases/download/latest/GeoLite2-ASN.mmdb");
    QString geoip = QStringLiteral("https://github.com/vozid/rule-data/releases/download/latest/geoip.dat");
    QString geosite = QStringLiteral("https://github.com/vozid/rule-data/releases/download/latest/geosite.dat");

    static constexpr auto fields()
    {
        return std::tuple{field("mmdb", &GeoXUrl::mmdb), field("asn", &GeoXUrl::asn), field("geoip", &GeoXUrl::geoip),
                          field("geosite", &GeoXUrl::geosite)};
    }
    bool operator==(const GeoXUrl &) const = default;

    // Absent, null or unreadable input gives all four default locations; a single bad entry that
    // makes the read throw also discards the good ones.
    [[nodiscard]] static GeoXUrl safeFormJson(const Json *json);
};

namespace detail {
// Absent or null input gives the default. A value that is not an object, such as 5, throws out of
// the reader, because that check runs before the tolerant read and outside its try block. An
// object whose content cannot be read gives the default Tun.
Tun readPatchTun(const Json *json);
// Follows the same rules as readPatchTun. It handles a null pointer itself before calling
// safeDnsFromJson, which takes a reference and so needs a real value.
Dns readPatchDns(const Json *json);
GeoXUrl readPatchGeoXUrl(const Json *json);
// Unlike the object readers, this does not throw for a wrong type: a number, an absent value and
// an unknown text all give FindProcessMode::always.
FindProcessMode readFindProcessMode(const Json *json);
} // namespace detail

// The part of the core's configuration that the user owns; laid over every profile.
struct PatchVozidConfig {
    static constexpr std::string_view typeName = "PatchVozidConfig";

    int mixedPort = 7890;
    int socksPort = 0;
    int port = 0;
    int redirPort = 0;
    int tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    // readFindProcessMode names this same value as its fallback, so a change to the default has to
    // be made in both places.
    FindProcessMode findProcessMode = FindProcessMode::always;
    int keepAliveInterval = 30;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    // The nested parts start from the defaults of their own structs, and their readers fall back
    // to those same values, so editing a default there also changes what damaged input turns into.
    Tun tun;
    Dns dns;
    GeoXUrl geoXUrl;
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    // The optional keeps "not set" apart from a text that is set but empty.
    std::optional<QString> globalUa;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    OrderedMap<QString> hosts;

    // Four fields replace the ordinary reading with a function from detail. Those functions are
    // declared above the struct because their names must be known where their addresses are taken.
    static constexpr auto fields()
    {
        using P = PatchVozidConfig;
        return std::tuple{field("mixedPort", "mixed-port", &P::mixedPort),
                          field("socksPort", "socks-port", &P::socksPort),
                          field("port", &P::port),
                          field("redirPort", "redir-port", &P::redirPort),
                          field("tproxyPort", "tproxy-port", &P::tproxyPort),
                          field("mode", &P::mode),
                          field("allowLan", "allow-lan", &P::allowLan),
                          field("logLevel", "log-level", &P::logLevel),
                          field("ipv6", &P::ipv6),
                          field("findProcessMode", "find-process-mode", &P::findProcessMode)
                              .readWith(&detail::readFindProcessMode),
                          field("keepAliveInterval", "keep-alive-interval", &P::keepAliveInterval),
                          field("unifiedDelay", "unified-delay", &P::unifiedDelay),
                          field("tcpConcurrent", "tcp-concurrent", &P::tcpConcurrent),
                          field("tun", &P::tun).readWith(&detail::readPatchTun),
                          field("dns", &P::dns).readWith(&detail::readPatchDns),
                          field("geoXUrl", "geox-url", &P::geoXUrl).readWith(&detail::readPatchGeoXUrl),
                          field("geodataLoader", "geodata-loader", &P::geodataLoader),
                          field("globalUa", "global-ua", &P::globalUa),
                          field("externalController", "external-controller", &P::externalController),
                          field("hosts", &P::hosts)};
    }
    bool operator==(const PatchVozidConfig &) const = default;
};

} // namespace marigold
