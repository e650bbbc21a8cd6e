/*
 * Takes application links from delivery to a confirmed install. AppLinkSource emits a link or
 * stores it, depending on whether a listener is set; LinkManager checks it in _onLink(), and
 * _offer() asks the user before it calls the install callback. setConfirm() has to be called
 * before a link arrives, or the offer is dropped with a warning.
 */
#include "managers/link_manager.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/extensions.h"
#include "common/timing.h"
#include "net/http_client.h"

#include <QUrl>
#include <QUrlQuery>

namespace marigold {

AppLinkSource &appLinkSource()
{
    static AppLinkSource source;
    return source;
}

void AppLinkSource::deliver(const QString &link)
{
    if (_listening)
        Q_EMIT linkReceived(link);
    else
        _pending << link;
}

LinkManager::LinkManager(AppLinkSource &source, QObject *parent) : QObject(parent), _source(source) {}

void LinkManager::initAppLinksListen(OnInstall onInstall)
{
    commonPrint().log(QStringLiteral("initAppLinksListen"));
    // Drops an earlier connection first, or each link would be handled twice. It also clears
    // _onInstall, so the new callback must be set after it.
    destroy();
    _onInstall = std::move(onInstall);
    _listening = true;
    connect(&_source, &AppLinkSource::linkReceived, this, &LinkManager::_onLink);
    // Switched on before the stored links are taken, so a link delivered while they are handled is
    // emitted and not left in the list.
    _source.setListening(true);
    for (const QString &link : _source.takePending())
        _onLink(link);
}

void LinkManager::destroy()
{
    disconnect(&_source, nullptr, this, nullptr);
    // Only a manager that listens switches the source off; destroy() on an idle one leaves the
    // source as it is.
    if (_listening)
        _source.setListening(false);
    _listening = false;
    _onInstall = {};
}

bool LinkManager::isAppLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0;
}

std::optional<QString> LinkManager::appLinkArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (isAppLink(argument))
            return argument;
    }
    return std::nullopt;
}

std::optional<QString> LinkManager::installConfigUrl(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!isAppLink(link) || url.host() != QLatin1String(kInstallConfigHost))
        return std::nullopt;
    const QUrlQuery query(url);
    // An empty url item counts as present: it comes back as an empty string, which isInstallUrl()
    // then refuses.
    if (!query.hasQueryItem(QStringLiteral("url")))
        return std::nullopt;
    // Full decoding turns %3A%2F%2F back into "://", so the later checks see the plain address.
    return query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
}

bool LinkManager::isInstallUrl(const QString &url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return isUrl(url) && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void LinkManager::_onLink(const QString &link)
{
    // A link may carry a subscription address with its token: scheme and host only.
    commonPrint().log(QStringLiteral("onAppLink: ") + redactedUrl(QUrl(link)));
    const std::optional<QString> url = installConfigUrl(link);
    if (!url)
        return;
    if (!isInstallUrl(*url)) {
        commonPrint().log(QStringLiteral("install link refused: ") + redactedUrl(QUrl(*url)), LogLevel::warning);
        return;
    }
    detachTask(_offer(_life.guard(), *url), QStringLiteral("install link"));
}

QCoro::Task<void> LinkManager::_offer(LifeGuard life, QString url)
{
    if (!_confirm) {
        commonPrint().log(QStringLiteral("install link: nobody to confirm it"), LogLevel::warning);
        co_return;
    }
    // The frame keeps its own copy: the manager may go while the user decides.
    const Confirm confirm = _confirm;
    const bool confirmed = co_await confirm(url);
    // _onInstall is read after the answer, so a destroy() while the question is open cancels the
    // install.
    if (!life.alive() || !confirmed || !_onInstall)
        co_return;
    _onInstall(url);
}

LinkManager &linkManager()
{
    static LinkManager manager;
    return manager;
}

} // namespace marigold
