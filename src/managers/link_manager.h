#pragma once

#include "common/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace marigold {

// Incoming application links (marigold://…): the one given to this launch
// and those that later launches hand over. Links that come before anyone
// listens wait for the first listener.
class AppLinkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void deliver(const QString &link);
    void setListening(bool listening) { _listening = listening; }
    [[nodiscard]] QStringList takePending() { return std::exchange(_pending, {}); }

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    bool _listening = false;
    QStringList _pending;
};

AppLinkSource &appLinkSource();

// Listens for the link that offers a configuration
// (marigold://install-config?url=…). The offered address must be http or
// https, and nothing is fetched before the user has confirmed it; every other
// link is logged by scheme and host and ignored.
class LinkManager : public QObject {
    Q_OBJECT
public:
    static constexpr auto kScheme = "marigold";
    static constexpr auto kInstallConfigHost = "install-config";

    using OnInstall = std::function<void(const QString &url)>;
    // Asks the user whether to fetch the configuration at url.
    using Confirm = std::function<QCoro::Task<bool>(const QString &url)>;

    explicit LinkManager(AppLinkSource &source = appLinkSource(), QObject *parent = nullptr);

    // Without a way to ask, no offered configuration is taken.
    void setConfirm(Confirm confirm) { _confirm = std::move(confirm); }

    // Replaces an earlier listener.
    void initAppLinksListen(OnInstall onInstall);
    void destroy();
    [[nodiscard]] bool isListening() const { return _listening; }

    // Whether link is one of ours (marigold:…) and well formed.
    [[nodiscard]] static bool isAppLink(const QString &link);
    // The first of a launch's arguments that is one of our links.
    [[nodiscard]] static std::optional<QString> appLinkArgument(const QStringList &arguments);
    // The decoded "url" of an install-config link; none for any other link.
    [[nodiscard]] static std::optional<QString> installConfigUrl(const QString &link);
    // Whether a configuration may be fetched from url: http or https with a host.
    [[nodiscard]] static bool isInstallUrl(const QString &url);

private:
    void _onLink(const QString &link);
    QCoro::Task<void> _offer(LifeGuard life, QString url);

    AppLinkSource &_source;
    Confirm _confirm;
    OnInstall _onInstall;
    bool _listening = false;
    Lifetime _life;
};

LinkManager &linkManager();

} // namespace marigold
