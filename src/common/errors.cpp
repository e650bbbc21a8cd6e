#include "common/errors.h"

namespace marigold {

Error::Error(QString message, std::optional<QString> shownText)
    : _message(std::move(message)), _shownText(std::move(shownText)), _what(_message.toUtf8())
{
}

Error::Error(const std::string &message) : Error(QString::fromStdString(message)) {}

Error::Error(const char *message) : Error(QString::fromUtf8(message)) {}

} // namespace marigold
