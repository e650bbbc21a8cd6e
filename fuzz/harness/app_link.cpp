// marigold:// links as the desktop hands them to a launch, and what the link
// manager makes of them: only an http or https address is ever offered, and
// the form that reaches the log keeps no path, query or user info.
#include "fuzz_target.h"

#include "common/redact.h"
#include "managers/link_manager.h"

#include <QCoroTask>
#include <QUrl>

#include <optional>

using namespace marigold;

namespace {

std::optional<QString> offeredUrl;

QCoro::Task<bool> declineOffer(const QString &url)
{
    offeredUrl = url;
    co_return false;
}

} // namespace

MARIGOLD_FUZZ_TARGET(app_link)
{
    static AppLinkSource source;
    static LinkManager *manager = [] {
        auto *made = new LinkManager(source);
        made->setConfirm(&declineOffer);
        made->initAppLinksListen([](const QString &) { fuzz::fail("a declined offer was installed"); });
        return made;
    }();
    (void)manager;

    const std::string_view input = fuzz::text(data, size);
    const QString link = QString::fromUtf8(input.data(), qsizetype(input.size()));
    const bool ours = LinkManager::isAppLink(link);
    fuzz::check(LinkManager::appLinkArgument({QStringLiteral("--flag"), link}) == (ours ? std::optional(link) : std::nullopt),
                "a launch argument is taken for a link or the other way round");
    const std::optional<QString> url = LinkManager::installConfigUrl(link);
    fuzz::check(!url || ours, "an address was read from a link that is not ours");

    const QString shown = redactedUrl(QUrl(link));
    fuzz::check(!shown.contains(QLatin1Char('?')) && !shown.contains(QLatin1Char('#')) && !shown.contains(QLatin1Char('@')),
                "the logged form of a link keeps its query, fragment or user info");

    offeredUrl.reset();
    source.deliver(link);
    if (offeredUrl) {
        fuzz::check(url == offeredUrl, "the offered address is not the link's");
        fuzz::check(LinkManager::isInstallUrl(*offeredUrl), "an address that is not http or https was offered");
    }
    return 0;
}
