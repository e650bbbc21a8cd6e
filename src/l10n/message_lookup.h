#pragma once

#include "l10n/message_format.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <mutex>

namespace marigold {

// One locale's table, read from the program's resources on first use.
class MessageLookup {
public:
    explicit MessageLookup(QString localeName);

    [[nodiscard]] const QString &localeName() const { return _localeName; }
    [[nodiscard]] const QHash<QString, Message> &messages() const;

private:
    QString _localeName;
    mutable std::once_flag _once;
    mutable QHash<QString, Message> _messages;
};

// The locales that have a table: en, ja, ru, zh_CN.
[[nodiscard]] const QStringList &tableLocaleNames();

// The table of one of tableLocaleNames(); null for any other name.
[[nodiscard]] const MessageLookup *messageTable(const QString &localeName);

// Reads a table from JSON: a text per key, or an object of plural forms by category.
// Throws JsonReadError on malformed input.
[[nodiscard]] QHash<QString, Message> parseMessageTable(const QByteArray &json);

// The lookup state belongs to the thread that loads a locale (the UI thread); every
// other thread has its own, never loaded, state and so reads the English defaults.

// The language of the default texts written into the accessor: their plural
// forms follow its rules, whatever the current locale.
[[nodiscard]] const QString &defaultTextsLocaleName();

// "en_US" until the first load.
[[nodiscard]] QString currentLocaleName();
void setCurrentLocaleName(const QString &name);

// Registers the table for a locale name; false when no table matches it.
bool initializeMessages(const QString &localeName);

// The current locale's text for a message, or the default when no registered table
// has it. An empty name means the default text is the name.
[[nodiscard]] QString lookupMessage(const QString &defaultText, const QString &name, const QVariantList &args = {});

// Forgets every registration and the current locale of this thread (tests only).
void resetMessageLookupForTesting();

} // namespace marigold
