/*
 * Stamps the manifest's address with the time of asking: one second after the epoch, a query of
 * x=1 becomes t=1000.
 */
#include "net/update_check.h"

#include <QUrlQuery>

namespace marigold {

QUrl buildUpdateManifestUri(const QUrl &manifest, const QDateTime &now)
{
    QUrl url = manifest;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("t"), QString::number(now.toMSecsSinceEpoch()));
    url.setQuery(query);
    return url;
}

} // namespace marigold
