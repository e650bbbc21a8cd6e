/*
 * Opens addresses through QDesktopServices; urlOpener() goes through the service slot on every
 * call, so this code keeps no reference of its own to an implementation.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace marigold {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

template<>
ServiceSlot<UrlOpener> &serviceSlot<UrlOpener>()
{
    static ServiceSlot<UrlOpener> slot([]() -> UrlOpener & { return madeOnFirstUse<DesktopUrlOpener>(); });
    return slot;
}

UrlOpener &urlOpener()
{
    return serviceSlot<UrlOpener>().get();
}

} // namespace marigold
