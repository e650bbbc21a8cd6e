#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace marigold {

// The one base of every exception this application throws: a message for
// logs and, where the thrower has one, a text fit to show the user as it is.
class Error : public std::exception {
public:
    explicit Error(QString message, std::optional<QString> shownText = std::nullopt);
    // UTF-8 messages, for throw sites that build std::string.
    explicit Error(const std::string &message);
    explicit Error(const char *message);

    [[nodiscard]] const QString &message() const noexcept { return _message; }
    [[nodiscard]] const std::optional<QString> &shownText() const noexcept { return _shownText; }
    // The text to put in front of a user: the shown text, else the message.
    [[nodiscard]] const QString &textToShow() const noexcept { return _shownText ? *_shownText : _message; }
    // The message in UTF-8.
    [[nodiscard]] const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    std::optional<QString> _shownText;
    QByteArray _what;
};

// The text of a caught exception to put in front of a user, with the URLs in
// it stripped of user info, query and fragment.
[[nodiscard]] QString shownErrorText(const std::exception_ptr &error);

// The readable type name of the exception being handled (inside a catch);
// C++ exceptions carry no stack trace, so logs and the start-up error screen
// name the type instead.
[[nodiscard]] QString currentExceptionTypeName();

// An argument that names no supported value, or is otherwise out of range.
struct ArgumentError : Error {
    using Error::Error;
};

// A JSON value of the wrong type, or a required key that is missing; the
// message starts with the path of keys that led to it.
struct JsonReadError : Error {
    using Error::Error;
};

} // namespace marigold
