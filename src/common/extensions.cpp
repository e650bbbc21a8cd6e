/*
 * Formats byte counts, numbers, dates and colours as text, reads whole numbers and URLs from text,
 * and adjusts sizes and colours. The functions keep no state between calls. Both traffic functions
 * share one scaling loop and differ in their rounding and in the blank before the unit.
 */
#include "common/extensions.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace marigold {

namespace {
constexpr std::array<const char *, 5> kUnits{"B", "KB", "MB", "GB", "TB"};

std::pair<double, int> scale(double bytes)
{
    int unit = 0;
    // The bound of 4 is the last index of kUnits, so huge amounts stay in TB. 1536 bytes give 1.5
    // and index 1, KB.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return {bytes, unit};
}
} // namespace

QString fixed(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Decide the rounding on the exact binary value: printf would round a tie
    // to even.
    const bool negative = std::signbit(value);
    // Sixty decimals show what the double really holds: 0.15 prints as 0.14999..., so its second
    // decimal is 4 and the result is 0.1.
    const QString exact = QString::asprintf("%.60f", std::fabs(value));
    const qsizetype point = exact.indexOf(u'.');
    QString whole = exact.left(point);
    int tenth = exact[point + 1].digitValue();
    const int next = exact[point + 2].digitValue();
    const bool restZero = std::all_of(exact.begin() + point + 3, exact.end(), [](QChar c) { return c == u'0'; });
    // Ties go towards the larger value: up for positives, down in size for negatives.
    const bool up = negative ? (next > 5 || (next == 5 && !restZero)) : next >= 5;
    // The carry can run through the whole part: 9.96 has tenth 9 and next 6, so the tenth becomes
    // 0, the 9 becomes 0 and a 1 goes in front, giving 10.
    if (up && ++tenth == 10) {
        tenth = 0;
        int i = int(whole.size()) - 1;
        while (i >= 0 && whole[i] == u'9')
            whole[i--] = u'0';
        if (i < 0)
            whole.prepend(u'1');
        else
            whole[i] = QChar(whole[i].unicode() + 1);
    }
    QString out = whole + u'.' + QChar(u'0' + tenth);
    // The point ends this loop, so the zero of a whole 10 is kept.
    while (out.endsWith(u'0'))
        out.chop(1);
    if (out.endsWith(u'.'))
        out.chop(1);
    // A small negative such as -0.04 has become "0" by now and gets no sign.
    if (negative && out != QLatin1String("0"))
        out.prepend(u'-');
    return out;
}

TrafficShow traffic(double bytes)
{
    const auto [value, unit] = scale(bytes);
    return {fixed(value), QString::fromLatin1(kUnits[unit])};
}

TrafficShow shortTraffic(double bytes)
{
    const auto [value, unit] = scale(bytes);
    return {QString::number(std::round(value), 'f', 0), u' ' + QString::fromLatin1(kUnits[unit])};
}

double ap(double value, double textScale)
{
    // Scale 1.4 gives a factor of 1.2 and scale 0.8 gives 0.9, so 10 becomes 12 or 9.
    return value * ((textScale - 1) * 0.5 + 1);
}

double mAp(double value, double textScale)
{
    return value * std::min(1.0, (textScale - 1) * 0.5 + 1);
}

double clampTextScale(double scale)
{
    // NaN fails every comparison, so clamping alone would not bring it into range.
    return std::isfinite(scale) ? std::clamp(scale, 0.8, 1.4) : 1.0;
}

QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &others)
{
    if (text && !text->trimmed().isEmpty())
        return text->trimmed();
    for (const auto &other : others) {
        if (other && !other->trimmed().isEmpty())
            return other->trimmed();
    }
    return {};
}

bool isUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // A bare "example.com" is a valid relative URL, so validity alone is not enough.
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        && !url.host().isEmpty();
}

bool takeSign(QStringView &text)
{
    // An empty text has neither sign, so front() below always has a character to read.
    if (!text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-')))
        return false;
    const bool negative = text.front() == QLatin1Char('-');
    text = text.mid(1);
    return negative;
}

std::optional<int> parseWholeNumber(const QString &text)
{
    QStringView rest = QStringView(text).trimmed();
    // Just one sign is taken: "--5" leaves "-5", which then fails the digit test.
    const bool negative = takeSign(rest);
    if (rest.isEmpty())
        return std::nullopt;
    // One past INT_MAX is still fine for a negative number.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 value = 0;
    for (const QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the value never grows past ten times the limit plus nine,
        // and the qint64 cannot overflow however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    return int(negative ? -value : value);
}

QString toMd5(const QString &text)
{
    // The digest is taken over the UTF-8 bytes and written as 32 lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString showDate(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd"));
}

QString showFull(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isBeforeNow(const QDateTime &dateTime)
{
    return dateTime < QDateTime::currentDateTime();
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    auto at = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}

QColor withAlpha(const QColor &color, int alpha)
{
    QColor out = color;
    out.setAlpha(alpha);
    return out;
}

QString hex(const QColor &color)
{
    return color.toRgb().name(QColor::HexRgb).toUpper();
}

QColor darken(const QColor &color)
{
    const QColor hsl = color.toHsl();
    // The clamp stops at black: a lightness of 0.03 would otherwise become -0.02.
    const double lightness = std::clamp(hsl.lightnessF() - 0.05, 0.0, 1.0);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness), hsl.alphaF());
    // Goes back to the spec the colour came in; an invalid colour has none, so RGB is used.
    return out.convertTo(color.spec() == QColor::Invalid ? QColor::Rgb : color.spec());
}

QColor blendDarken(const QColor &color, bool darkTheme, double amount)
{
    // Both targets are opaque, so a translucent colour also gains alpha: 0.5 with an amount of 0.1
    // becomes 0.55.
    const QColor target = darkTheme ? QColor(Qt::white) : QColor(Qt::black);
    const QColor c = color.toRgb();
    auto lerp = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(lerp(c.redF(), target.redF()), lerp(c.greenF(), target.greenF()),
                            lerp(c.blueF(), target.blueF()), lerp(c.alphaF(), target.alphaF()));
}

} // namespace marigold
