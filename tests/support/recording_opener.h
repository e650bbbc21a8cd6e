#pragma once

#include "platform/url_opener.h"

#include <QList>
#include <QUrl>

namespace marigold::test {

// The browser as the code under test sees it: every URL it is asked to open.
class RecordingOpener final : public UrlOpener {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

} // namespace marigold::test
