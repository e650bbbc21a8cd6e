#pragma once

#include <QNetworkProxyFactory>
#include <QString>

#include <functional>

class QUrl;

namespace marigold {

// What the proxy rule needs to know of the application's state.
struct ProxyRuleState {
    bool isStart = false;
    bool suspended = false;
    int mixedPort = 7890;
};

// The proxy rule of the application's own requests: loopback by address is
// always direct; everything else goes through the local mixed port while the
// proxy runs and is not suspended.
class TesseraHttpOverrides : public QNetworkProxyFactory {
public:
    using StateSource = std::function<ProxyRuleState()>;

    explicit TesseraHttpOverrides(StateSource state) : _state(std::move(state)) {}

    // "DIRECT" or "PROXY localhost:<port>".
    [[nodiscard]] QString handleFindProxy(const QUrl &url) const;
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    // The rule as a proxy: none for "DIRECT", an HTTP proxy for "PROXY host:port".
    [[nodiscard]] static QNetworkProxy toProxy(const QString &rule);

private:
    StateSource _state;
};

} // namespace marigold
