#pragma once

#include "common/service.h"

class QUrl;

namespace marigold {

// Opens an address in the system's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the system could not hand it to a browser.
    virtual bool openUrl(const QUrl &url) = 0;
};

template<>
ServiceSlot<UrlOpener> &serviceSlot<UrlOpener>();

UrlOpener &urlOpener();

} // namespace marigold
