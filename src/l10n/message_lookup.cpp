/*
 * Finds the text of a message in the current locale and falls back to the default text given by
 * the caller. initializeMessages registers a table under a locale name, setCurrentLocaleName
 * selects the name to look up, and lookupMessage joins the two through tableFor. Registrations and
 * the current name are kept per thread, while the tables are shared by the whole process and
 * parsed from resources on first use. Until a thread has registered a table, its lookups return
 * the defaults.
 */
#include "l10n/message_lookup.h"

#include "l10n/locale.h"

#include "common/common_print.h"
#include "common/errors.h"
#include "common/log_level.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace marigold {

namespace {

struct LookupState {
    QString currentLocale = u"en_US"_s;
    // Empty until the first registration: lookups then answer with their defaults.
    std::optional<QHash<QString, const MessageLookup *>> registry;
    // With lastTable this remembers the last answer of tableFor. A set name beside a null table
    // means the name was searched and has none, which differs from no search yet.
    std::optional<QString> lastName;
    const MessageLookup *lastTable = nullptr;
};

// Each thread gets its own copy on its first call, so the state needs no lock.
LookupState &state()
{
    thread_local LookupState s;
    return s;
}

// name itself, else its canonical form, else its language alone.
template<typename Has>
std::optional<QString> findLocale(const QString &name, Has has)
{
    // The order matters: an exact name wins over a broader one. If only "ja" is known, "ja-JP"
    // fails as written, fails again as "ja_JP" and is found by its language.
    if (has(name))
        return name;
    const QString canonical = canonicalizedLocale(name);
    if (has(canonical))
        return canonical;
    // Retired codes are replaced only at this last step, so "iw_IL" can reach a table named "he".
    const QString language = currentLanguageCode(shortLocale(canonical));
    if (has(language))
        return language;
    return std::nullopt;
}

// The registry must exist, since it is dereferenced unchecked; lookupMessage tests that before
// calling.
const MessageLookup *tableFor(const QString &name)
{
    LookupState &s = state();
    if (s.lastName == name)
        return s.lastTable;
    const auto &registry = *s.registry;
    const std::optional<QString> found = findLocale(name, [&](const QString &n) { return registry.contains(n); });
    s.lastName = name;
    s.lastTable = found ? registry.value(*found) : nullptr;
    return s.lastTable;
}

} // namespace

MessageLookup::MessageLookup(QString localeName) : _localeName(std::move(localeName)) {}

const QHash<QString, Message> &MessageLookup::messages() const
{
    // The lambda catches its own exceptions because call_once would otherwise leave the flag unset
    // and run it again. A table that cannot be opened or parsed therefore stays empty, is logged
    // once, and its lookups give the defaults. Threads that arrive during the first read wait for
    // it.
    std::call_once(_once, [this] {
        QFile file(u":/l10n/"_s + _localeName + u".json"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            commonPrint().log(u"message table %1 is missing"_s.arg(_localeName), LogLevel::error);
            return;
        }
        try {
            _messages = parseMessageTable(file.readAll());
        } catch (const std::exception &e) {
            commonPrint().log(u"message table %1 is unreadable: %2"_s.arg(_localeName, QString::fromUtf8(e.what())),
                              LogLevel::error);
        }
    });
    return _messages;
}

const QStringList &tableLocaleNames()
{
    // Each name is also the base name of a resource, as in ":/l10n/zh_CN.json", so a name added
    // here needs its file.
    static const QStringList kNames{u"en"_s, u"ja"_s, u"ru"_s, u"zh_CN"_s};
    return kNames;
}

const MessageLookup *messageTable(const QString &localeName)
{
    static const std::map<QString, MessageLookup> kTables = [] {
        std::map<QString, MessageLookup> tables;
        // MessageLookup holds a once_flag and can be neither copied nor moved, so each one is
        // built in place inside its map node. The map does not change afterwards, which lets the
        // registry keep plain pointers into it.
        for (const QString &name : tableLocaleNames())
            tables.emplace(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(name));
        return tables;
    }();
    const auto it = kTables.find(localeName);
    return it == kTables.end() ? nullptr : &it->second;
}

// The first bad entry throws, so a caller gets a whole table or none.
QHash<QString, Message> parseMessageTable(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonReadError(error.errorString());
    if (!doc.isObject())
        throw JsonReadError("a message table is an object");
    QHash<QString, Message> messages;
    const QJsonObject object = doc.object();
    messages.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            messages.insert(it.key(), Message::fromText(it.value().toString()));
        } else if (it.value().isObject()) {
            QMap<QString, QString> forms;
            const QJsonObject formObject = it.value().toObject();
            for (auto f = formObject.begin(); f != formObject.end(); ++f) {
                if (!f.value().isString())
                    throw JsonReadError(u"plural form of "_s + it.key() + u" is not a text"_s);
                forms.insert(f.key(), f.value().toString());
            }
            // "other" is the last resort of Message::apply, so a plural message without it is
            // refused here instead of showing up empty later.
            if (!forms.contains(u"other"_s))
                throw JsonReadError(u"plural message "_s + it.key() + u" has no other form"_s);
            messages.insert(it.key(), Message::plural(std::move(forms)));
        } else {
            throw JsonReadError(u"message "_s + it.key() + u" is neither a text nor plural forms"_s);
        }
    }
    return messages;
}

const QString &defaultTextsLocaleName()
{
    static const QString kName = u"en"_s;
    return kName;
}

QString currentLocaleName()
{
    return state().currentLocale;
}

void setCurrentLocaleName(const QString &name)
{
    // The cached table needs no reset, because tableFor compares the cached name with the one it
    // is asked for. This call registers nothing.
    state().currentLocale = name;
}

// "ja_JP" registers the table under "ja"; the current name may stay "ja_JP", since tableFor falls
// back to the language in the same way.
bool initializeMessages(const QString &localeName)
{
    const auto isTable = [](const QString &n) { return messageTable(n) != nullptr; };
    const std::optional<QString> available = findLocale(localeName, isTable);
    if (!available)
        return false;
    LookupState &s = state();
    // Created only once a table has been found, so a failed first call leaves lookups on their
    // defaults.
    if (!s.registry)
        s.registry.emplace();
    if (s.registry->contains(*available))
        return true;
    const QString canonical = canonicalizedLocale(*available);
    const std::optional<QString> tableName = findLocale(canonical, isTable);
    const MessageLookup *table = tableName ? messageTable(*tableName) : nullptr;
    s.registry->insert(*available, table);
    s.registry->insert(canonical, table);
    // A cached answer may have been "no table" for a name this registration now serves.
    s.lastName.reset();
    s.lastTable = nullptr;
    return true;
}

// Default texts are returned as they are, without the arguments put in; only a text found in a
// table is formatted. A plural message without a leading number throws MessageArgumentError from
// apply.
QString lookupMessage(const QString &defaultText, const QString &name, const QVariantList &args)
{
    LookupState &s = state();
    if (!s.registry)
        return defaultText;
    const QString key = name.isEmpty() ? defaultText : name;
    const MessageLookup *table = tableFor(s.currentLocale);
    if (!table)
        return defaultText;
    const auto &messages = table->messages();
    const auto it = messages.constFind(key);
    if (it == messages.constEnd())
        return defaultText;
    // The plural rules follow the current locale name, not the name of the table that matched.
    return it->apply(args, s.currentLocale);
}

void resetMessageLookupForTesting()
{
    // The parsed tables are shared and stay loaded; only this thread's state starts over.
    state() = LookupState{};
}

} // namespace marigold
