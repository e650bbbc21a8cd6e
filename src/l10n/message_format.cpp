/*
 * Turns message texts and their arguments into finished strings, picking a plural form by count
 * where a message has several. Message::apply is the entry point: a plain text comes back as it
 * is, a template goes through formatMessage, and a plural message first chooses a form and then
 * formats it the same way. The choice rests on pluralCategory, which asks ICU for the rules of a
 * locale name and keeps them in a cache shared by all threads behind a mutex. Messages themselves
 * hold no shared state.
 */
#include "l10n/message_format.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace marigold {

namespace {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// ICU copies a name into fixed buffers; only a short, well-formed one reaches it.
bool isPlainLocaleName(const QString &name)
{
    // Two to eight letters, then at most three parts of one to eight letters or digits:
    // "zh_Hans_CN" and "pt-BR" pass, "en_US.UTF-8" and an empty name do not.
    static const QRegularExpression kPattern(u"^[A-Za-z]{2,8}(?:[_-][A-Za-z0-9]{1,8}){0,3}$"_s);
    return kPattern.match(name).hasMatch();
}

// Returns a borrowed pointer, or null when the name is malformed or ICU reports a failure. The
// cache owns the rules and drops no entry, so the pointer stays valid after the lock is released,
// even when a later insert rehashes the table.
const icu::PluralRules *rulesFor(const QString &localeName)
{
    if (!isPlainLocaleName(localeName))
        return nullptr;
    // PluralRules::select is const and thread-safe; building them is not cheap, so keep one per name.
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(localeName);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(localeName.toUtf8().constData());
        std::shared_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
        // A failure is cached as a null entry, so the same name does not go through ICU again.
        if (U_FAILURE(status))
            rules.reset();
        it = cache.insert(localeName, rules);
    }
    return it->get();
}

} // namespace

QString argumentText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A whole double keeps its fraction mark: 3.0 gives "3.0", while the int 3 gives "3"
        // through the default branch. The finite and size checks come before the cast because
        // converting NaN, infinity or a value beyond qint64 is undefined.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d)) + u".0"_s;
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    // An invalid QVariant would turn into an empty string through toString(), so it is written out
    // as "null".
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return u"null"_s;
    default:
        return value.toString();
    }
}

QString formatMessage(const QString &text, const QVariantList &args)
{
    if (!text.contains(u'{'))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // With arguments 2 and 5, "{0} of {1}" becomes "2 of 5"; with only the first it becomes "2
        // of {1}". Inserted text goes straight to the output and is not scanned again, so an
        // argument that itself contains "{1}" stays literal.
        if (c == u'{') {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j).isDigit())
                ++j;
            if (j > i + 1 && j < text.size() && text.at(j) == u'}') {
                bool ok = false;
                const int index = text.mid(i + 1, j - i - 1).toInt(&ok);
                // Only digits were collected, so the index cannot be negative; a number too large
                // for int clears ok and the placeholder is copied as text.
                if (ok && index < args.size()) {
                    out += argumentText(args.at(index));
                    i = j + 1;
                    continue;
                }
            }
        }
        // Only this one character is copied and the scan resumes right after it, so "{{0}" still
        // yields a brace followed by argument 0.
        out += c;
        ++i;
    }
    return out;
}

QString pluralCategory(const QString &localeName, double count)
{
    const icu::PluralRules *rules = rulesFor(localeName);
    if (!rules)
        return count == 1 ? u"one"_s : u"other"_s;
    const icu::UnicodeString keyword = rules->select(count);
    // The keyword is a local ICU string, so its UTF-16 units are copied into the result before it
    // goes away.
    return QString(reinterpret_cast<const QChar *>(keyword.getBuffer()), keyword.length());
}

Message Message::plain(QString text)
{
    Message m;
    m._text = std::move(text);
    return m;
}

Message Message::fromText(QString text)
{
    static const QRegularExpression kPlaceholder(u"\\{\\d+\\}"_s);
    Message m = plain(std::move(text));
    // The check reads m._text because text has already been moved from.
    if (m._text.contains(kPlaceholder))
        m._kind = Kind::Template;
    return m;
}

Message Message::plural(QMap<QString, QString> forms)
{
    Message m;
    m._kind = Kind::Plural;
    m._forms = std::move(forms);
    return m;
}

QString Message::apply(const QVariantList &args, const QString &localeName) const
{
    switch (_kind) {
    case Kind::Plain:
        return _text;
    case Kind::Template:
        return formatMessage(_text, args);
    case Kind::Plural:
        break;
    }
    // The first argument is the count that picks the form; the chosen form may still use every
    // argument.
    if (args.isEmpty() || !isNumber(args.first()))
        throw MessageArgumentError("a counted message needs a number");
    const double count = args.first().toDouble();
    const auto form = [&](const QString &category) { return _forms.value(category); };
    const auto has = [&](const QString &category) { return _forms.contains(category); };

    // Exact 0, 1 and 2 take their own form where the message has one, whatever the rules say.
    if (count == 0 && has(u"zero"_s))
        return formatMessage(form(u"zero"_s), args);
    if (count == 1 && has(u"one"_s))
        return formatMessage(form(u"one"_s), args);
    if (count == 2 && has(u"two"_s))
        return formatMessage(form(u"two"_s), args);

    // Under the Russian rules 3 is "few" and 5 is "many". If the message has only "one", "few" and
    // "other", 5 ends at "other". Message::plural does not check that "other" exists; without it
    // the result is an empty text.
    const QString category = pluralCategory(localeName, count);
    QString chosen;
    if (has(category))
        chosen = category;
    else if (category == u"two"_s && has(u"few"_s))
        chosen = u"few"_s;
    else
        chosen = u"other"_s;
    return formatMessage(form(chosen), args);
}

} // namespace marigold
