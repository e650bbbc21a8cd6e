/*
 * Builds exceptions that hold their message as QString and as UTF-8 bytes, and turns a caught one
 * into a type name or a redacted text.
 */
#include "common/errors.h"

#include "common/redact.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace marigold {

// The bytes are made from the member, not from the moved-from parameter, which relies on _message
// being declared before _what.
Error::Error(QString message, std::optional<QString> shownText)
    : _message(std::move(message)), _shownText(std::move(shownText)), _what(_message.toUtf8())
{
}

Error::Error(const std::string &message) : Error(QString::fromStdString(message)) {}

Error::Error(const char *message) : Error(QString::fromUtf8(message)) {}

QString currentExceptionTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("unknown");
    int status = 0;
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
    // The demangler allocates with malloc; after a failure the pointer is null, which free()
    // accepts.
    std::free(demangled);
    return name;
}

QString shownErrorText(const std::exception_ptr &error)
{
    QString text;
    try {
        // Error is itself a std::exception, so its handler has to come first for the shown text to
        // be used.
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
