#include "common/redact.h"

#include <QRegularExpression>
#include <QUrl>

namespace marigold {

QString redactedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString redactUrls(const QString &text)
{
    if (!text.contains(QLatin1String("://")))
        return text;
    // A scheme, "://", then everything up to white space or a quote.
    static const QRegularExpression urlPattern(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>`]+)"));
    // Sentence punctuation after a URL belongs to the text around it.
    static const QRegularExpression trailing(QStringLiteral(R"([.,;:!?)\]}]+$)"));
    QString out;
    qsizetype last = 0;
    auto it = urlPattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString found = match.captured();
        const auto tail = trailing.match(found);
        if (tail.hasMatch())
            found.chop(tail.capturedLength());
        const QUrl url(found);
        out += QStringView(text).mid(last, match.capturedStart() - last);
        if (!url.isValid() || url.host().isEmpty()) {
            // Nothing here can be shown safely but the scheme.
            out += found.left(found.indexOf(QLatin1String("://")) + 3);
        } else {
            const bool carriesSecrets = !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u'/')
                                        || url.hasQuery() || url.hasFragment();
            out += carriesSecrets ? redactedUrl(url) : found;
        }
        last = match.capturedStart() + found.size();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace marigold
