#pragma once

#include <QString>

class QUrl;

namespace marigold {

// A URL as it may appear in a log line or an error text: scheme, host and
// port; user info, path, query and fragment (where tokens travel) are dropped.
[[nodiscard]] QString redactedUrl(const QUrl &url);

// The text with every URL in it written as redactedUrl writes it; the rest of
// the text, and URLs that carry nothing to drop, are left as they are. A URL
// without a host keeps only its scheme.
[[nodiscard]] QString redactUrls(const QString &text);

} // namespace marigold
