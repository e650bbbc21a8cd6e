#pragma once

#include "common/errors.h"
#include "models/codec.h"
#include "models/ip_info.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace marigold {

// A reply that does not have the fields a source promises.
struct IpFormatError : Error {
    IpFormatError() : Error("invalid json") {}
};

// One public IP-geolocation service and how to read its answer.
struct IpSource {
    QUrl url;
    QString ipField;
    QString countryField;

    [[nodiscard]] IpInfo read(const Json &json) const;
};

// The seven services at these addresses, in the order they are raced; each
// position has its own answer fields. Throws ArgumentError for another count.
[[nodiscard]] QList<IpSource> ipSourcesAt(const QStringList &urls);

// The seven services of this process's endpoints.
[[nodiscard]] QList<IpSource> defaultIpSources();

} // namespace marigold
