// Message texts with their arguments, and the plural rules of a locale name.
// The first line is the locale name, the second a count, the rest the message.
#include "fuzz_target.h"

#include "l10n/message_format.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(message_format)
{
    const std::string_view input = fuzz::text(data, size);
    const QString text = QString::fromUtf8(input.data(), qsizetype(input.size()));
    const QStringList parts = text.split(QLatin1Char('\n'));
    const QString locale = parts.value(0);
    const double count = parts.value(1).toDouble();
    const QString body = parts.mid(2).join(QLatin1Char('\n'));
    (void)pluralCategory(locale, count);
    const QVariantList args{count, locale, QVariant(), true};
    (void)formatMessage(body, args);
    (void)Message::fromText(body).apply(args, locale);
    QMap<QString, QString> forms;
    for (const QString &line : parts.mid(2)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            forms.insert(line.left(eq), line.mid(eq + 1));
    }
    try {
        (void)Message::plural(forms).apply(args, locale);
    } catch (const MessageArgumentError &) {
    }
    return 0;
}
