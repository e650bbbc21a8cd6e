#include "models/time_codec.h"

#include <QRegularExpression>

namespace marigold {

namespace {

// The basic (compact) form, "20250301T140509Z" or "20250301T140509.123+0800",
// rewritten in the extended form that the toolkit reads.
std::optional<QString> extendedFromBasic(const QString &text)
{
    static const QRegularExpression basic(QStringLiteral(
        "^([0-9]{4})([0-9]{2})([0-9]{2})(?:[T ]([0-9]{2})([0-9]{2})(?:([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?$"));
    const auto m = basic.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString out = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
    if (m.hasCaptured(4)) {
        out += QLatin1Char('T') + m.captured(4) + QLatin1Char(':') + m.captured(5) + QLatin1Char(':')
               + (m.hasCaptured(6) ? m.captured(6) : QStringLiteral("00"));
        if (m.hasCaptured(7))
            out += QLatin1Char('.') + (m.captured(7) + QStringLiteral("00")).left(3);
    } else if (m.hasCaptured(8)) {
        return std::nullopt; // a zone needs a time
    }
    QString zone = m.captured(8);
    if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    return out + zone;
}

} // namespace

std::optional<QDateTime> tryParseIsoDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed != text)
        return std::nullopt;
    // Qt rounds a finer fraction to the nearest millisecond, which can carry
    // into the next second. Times count down to the millisecond by flooring,
    // before the epoch as after it: cut the fraction at three digits.
    const auto floored = [](QString exact) {
        if (const qsizetype dot = exact.indexOf(QLatin1Char('.')); dot >= 0) {
            qsizetype end = dot + 1;
            while (end < exact.size() && exact.at(end).isDigit())
                ++end;
            if (end - dot - 1 > 3)
                exact.remove(dot + 4, end - dot - 4);
        }
        return exact;
    };
    QDateTime parsed = QDateTime::fromString(floored(text), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const std::optional<QString> extended = extendedFromBasic(text);
        if (!extended)
            return std::nullopt;
        parsed = QDateTime::fromString(floored(*extended), Qt::ISODateWithMs);
        if (!parsed.isValid())
            return std::nullopt;
    }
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
