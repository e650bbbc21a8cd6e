/*
 * Decides per request between a direct connection and the local proxy. For each query Qt makes,
 * queryProxy passes the URL to handleFindProxy, which answers with a rule text, and toProxy parses
 * that text into a QNetworkProxy.
 */
#include "net/proxy_rule.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/redact.h"

#include <QNetworkProxy>
#include <QUrl>

namespace marigold {

QString TesseraHttpOverrides::handleFindProxy(const QUrl &url) const
{
    // Answered before the state source is called, so these requests are not logged either.
    if (url.host() == QLatin1String("127.0.0.1"))
        return QStringLiteral("DIRECT");
    const ProxyRuleState state = _state ? _state() : ProxyRuleState{};
    commonPrint().log(QStringLiteral("find %1 proxy: %2").arg(redactedUrl(url), state.isStart ? QStringLiteral("true") : QStringLiteral("false")));
    if (state.isStart && !state.suspended)
        return QStringLiteral("PROXY localhost:%1").arg(state.mixedPort);
    return QStringLiteral("DIRECT");
}

QNetworkProxy TesseraHttpOverrides::toProxy(const QString &rule)
{
    static const QString prefix = QStringLiteral("PROXY ");
    if (!rule.startsWith(prefix))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString address = rule.mid(prefix.size());
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // "PROXY localhost:7890" leaves "localhost:7890", split at index 9; without a colon ok stays
    // false.
    const int port = colon < 0 ? 0 : address.mid(colon + 1).toInt(&ok);
    // Checked before the cast to quint16, which would turn 70000 into 4464.
    if (!ok || port <= 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), quint16(port));
}

QList<QNetworkProxy> TesseraHttpOverrides::queryProxy(const QNetworkProxyQuery &query)
{
    return {toProxy(handleFindProxy(query.url()))};
}

} // namespace marigold
