#include "models/time_codec.h"

namespace marigold {

std::optional<QDateTime> tryParseIsoDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed != text)
        return std::nullopt;
    // Qt rounds a finer fraction to the nearest millisecond, which can carry
    // into the next second. Times count down to the millisecond by flooring,
    // before the epoch as after it: cut the fraction at three digits.
    QString exact = text;
    if (const qsizetype dot = exact.indexOf(QLatin1Char('.')); dot >= 0) {
        qsizetype end = dot + 1;
        while (end < exact.size() && exact.at(end).isDigit())
            ++end;
        if (end - dot - 1 > 3)
            exact.remove(dot + 4, end - dot - 4);
    }
    QDateTime parsed = QDateTime::fromString(exact, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString isoDateTimeText(const QDateTime &value)
{
    return value.toString(Qt::ISODateWithMs);
}

QString printDateTime(const QDateTime &value)
{
    QString out = value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (value.timeSpec() == Qt::UTC)
        out += QLatin1Char('Z');
    return out;
}

QString printDuration(std::chrono::microseconds value)
{
    const bool negative = value.count() < 0;
    // Unsigned, so the most negative count has a magnitude too.
    const quint64 micros = negative ? 0 - quint64(value.count()) : quint64(value.count());
    const quint64 hours = micros / 3'600'000'000;
    const quint64 minutes = micros / 60'000'000 % 60;
    const quint64 seconds = micros / 1'000'000 % 60;
    const quint64 fraction = micros % 1'000'000;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(fraction, 6, 10, QLatin1Char('0'));
}

} // namespace marigold
