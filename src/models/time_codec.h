#pragma once

// Codecs for the time types of records: date-times as ISO-8601 texts and
// durations as whole microseconds.

#include "models/codec.h"

#include <QDateTime>

#include <chrono>
#include <optional>

namespace marigold {

// A text that is not an ISO-8601 date-time: "2025-03-01T14:05:09.123" or the
// compact "20250301T140509.123",
// with "Z" or an offset, a blank instead of "T", or a date alone.
struct DateFormatError : JsonReadError {
    using JsonReadError::JsonReadError;
};

[[nodiscard]] std::optional<QDateTime> tryParseIsoDateTime(const QString &text);
// Local times without an offset, UTC with "Z", others with theirs; milliseconds always.
[[nodiscard]] QString isoDateTimeText(const QDateTime &value);
// "2025-03-01 14:05:09.123", and "Z" for UTC.
[[nodiscard]] QString printDateTime(const QDateTime &value);
// "24:00:00.000000": hours, minutes, seconds and microseconds.
[[nodiscard]] QString printDuration(std::chrono::microseconds value);

template<>
struct Codec<QDateTime> {
    static QDateTime read(const Json &j)
    {
        const QString text = Codec<QString>::read(j);
        if (auto parsed = tryParseIsoDateTime(text))
            return *parsed;
        throw DateFormatError("Invalid date format: " + text.toStdString());
    }
    static Json write(const QDateTime &v) { return isoDateTimeText(v).toStdString(); }
    static QString print(const QDateTime &v) { return printDateTime(v); }
};

template<>
struct Codec<std::chrono::microseconds> {
    static std::chrono::microseconds read(const Json &j)
    {
        return std::chrono::microseconds(Codec<qint64>::read(j));
    }
    static Json write(std::chrono::microseconds v) { return qint64(v.count()); }
    static QString print(std::chrono::microseconds v) { return printDuration(v); }
};

} // namespace marigold
