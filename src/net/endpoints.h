#pragma once

#include "common/errors.h"

#include <QString>
#include <QStringList>

namespace marigold {

// Every address of the outside world that the client talks to. Built in, and
// replaced key by key by the JSON file that MARIGOLD_ENDPOINTS names:
// {"accountCandidates": [url, …], "doh": url, "ipSources": [7 urls],
//  "updateManifest": url, "website": url, "caCertificate": path}
struct Endpoints {
    // Base URLs of the account service, in the order they are tried.
    QStringList accountCandidates;
    // The JSON query URL of a DNS-over-HTTPS resolver, addressed by an IP literal.
    QString doh;
    // The IP-check sources in race order; each position has its own answer fields.
    QStringList ipSources;
    QString updateManifest;
    QString website;
    // A certificate (PEM) to trust beside the system's; empty for none.
    QString caCertificate;

    bool operator==(const Endpoints &) const = default;
};

// A file that cannot be used; the message names the file and the key.
struct EndpointsError : Error {
    using Error::Error;
};

inline constexpr const char *kEndpointsVariable = "MARIGOLD_ENDPOINTS";
inline constexpr int kIpSourceCount = 7;

[[nodiscard]] Endpoints defaultEndpoints();

// The defaults with the file's keys in their place. A relative caCertificate
// is taken from the file's folder.
[[nodiscard]] Endpoints readEndpoints(const QString &path);

// Adds the extra certificate, when one is named, to what every TLS connection
// trusts, keeping the system's certificates.
void trustExtraCertificate(const Endpoints &endpoints);

// The endpoints of this process: read and trusted on first use; a file that
// cannot be used throws EndpointsError on every use.
[[nodiscard]] const Endpoints &endpoints();

} // namespace marigold
