#pragma once

#include "common/errors.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

namespace marigold {

// A counted message given something that is not a number.
struct MessageArgumentError : Error {
    using Error::Error;
};

// The plain text of one argument: numbers in ordinary decimal form, never grouped.
[[nodiscard]] QString argumentText(const QVariant &value);

// Puts argument i at each "{i}". Nothing is escaped, trimmed or formatted; a
// placeholder without an argument stays as it is.
[[nodiscard]] QString formatMessage(const QString &text, const QVariantList &args);

// The CLDR plural category ("zero", "one", "two", "few", "many", "other") of a count
// under the rules of the given locale name.
[[nodiscard]] QString pluralCategory(const QString &localeName, double count);

// One message of a table: a fixed text, a template, or plural forms by category.
class Message {
public:
    enum class Kind { Plain, Template, Plural };

    Message() = default;
    [[nodiscard]] static Message plain(QString text);
    [[nodiscard]] static Message fromText(QString text); // plain unless it holds a placeholder
    [[nodiscard]] static Message plural(QMap<QString, QString> forms);

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] const QString &text() const { return _text; }
    [[nodiscard]] const QMap<QString, QString> &forms() const { return _forms; }

    // Throws MessageArgumentError when a plural message gets no number.
    [[nodiscard]] QString apply(const QVariantList &args, const QString &localeName) const;

private:
    Kind _kind = Kind::Plain;
    QString _text;
    QMap<QString, QString> _forms;
};

} // namespace marigold
