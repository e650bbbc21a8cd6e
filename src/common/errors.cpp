#include "common/errors.h"

#include "common/redact.h"

namespace marigold {

Error::Error(QString message, std::optional<QString> shownText)
    : _message(std::move(message)), _shownText(std::move(shownText)), _what(_message.toUtf8())
{
}

Error::Error(const std::string &message) : Error(QString::fromStdString(message)) {}

Error::Error(const char *message) : Error(QString::fromUtf8(message)) {}

QString shownErrorText(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        text = e.textToShow();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    return redactUrls(text);
}

} // namespace marigold
