#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace marigold {

// A formatted traffic amount: value text and unit text.
struct TrafficShow {
    QString value;
    QString unit;
    [[nodiscard]] QString show() const { return value + unit; }
    bool operator==(const TrafficShow &) const = default;
};

// Bytes scaled by 1024 at most four times (B to TB), value with one decimal.
[[nodiscard]] TrafficShow traffic(double bytes);
// The same scaling, value rounded to a whole number, unit " KB" etc.
[[nodiscard]] TrafficShow shortTraffic(double bytes);
// One decimal, a tie rounded up (towards the larger value), then trailing
// zeros and a trailing point removed: 2.0 -> "2", 2.25 -> "2.3".
[[nodiscard]] QString fixed(double value);
// Sizes that grow with half the text scale's excess; mAp never grows.
[[nodiscard]] double ap(double value, double textScale);
[[nodiscard]] double mAp(double value, double textScale);
// The interface's text scale stays within 0.8 to 1.4; anything unreadable is 1.
[[nodiscard]] double clampTextScale(double scale);

// This text trimmed, else the first of the others that is not blank, else "".
[[nodiscard]] QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &others = {});
// http, https or ftp with a host.
[[nodiscard]] bool isUrl(const QString &text);
// Takes a leading '+' or '-' off the text; true when it was '-'.
bool takeSign(QStringView &text);
// A decimal whole number with an optional sign and blanks around it; none
// when the text is not one or the number does not fit an int, so a check and
// the write that follows it always read a text alike.
[[nodiscard]] std::optional<int> parseWholeNumber(const QString &text);
[[nodiscard]] QString toMd5(const QString &text);

// yyyy-MM-dd, and yyyy-MM-dd HH:mm:ss.
[[nodiscard]] QString showDate(const QDateTime &dateTime);
[[nodiscard]] QString showFull(const QDateTime &dateTime);
[[nodiscard]] bool isBeforeNow(const QDateTime &dateTime);

// The colour with its alpha (of 255) replaced.
[[nodiscard]] QColor withAlpha(const QColor &color, int alpha);
[[nodiscard]] inline QColor opacity0(const QColor &c) { return withAlpha(c, 0); }
[[nodiscard]] inline QColor opacity10(const QColor &c) { return withAlpha(c, 15); }
[[nodiscard]] inline QColor opacity12(const QColor &c) { return withAlpha(c, 31); }
[[nodiscard]] inline QColor opacity15(const QColor &c) { return withAlpha(c, 38); }
[[nodiscard]] inline QColor opacity30(const QColor &c) { return withAlpha(c, 77); }
[[nodiscard]] inline QColor opacity38(const QColor &c) { return withAlpha(c, 97); }
[[nodiscard]] inline QColor opacity50(const QColor &c) { return withAlpha(c, 128); }
[[nodiscard]] inline QColor opacity60(const QColor &c) { return withAlpha(c, 153); }
[[nodiscard]] inline QColor opacity80(const QColor &c) { return withAlpha(c, 204); }
// From a (t = 0) to b (t = 1), alpha included.
[[nodiscard]] QColor lerpColor(const QColor &a, const QColor &b, double t);
// "#RRGGBB", upper case, alpha dropped.
[[nodiscard]] QString hex(const QColor &color);
// HSL lightness lowered by 0.05.
[[nodiscard]] QColor darken(const QColor &color);
// Towards white on a dark theme, towards black on a light one.
[[nodiscard]] QColor blendDarken(const QColor &color, bool darkTheme, double amount);

} // namespace marigold
