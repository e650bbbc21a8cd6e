/*
 * Makes text keys that sort by code unit, so a new key can be placed between two others without
 * changing them. A key is an integer part, whose first letter fixes its length, followed by an
 * optional fraction. generateKeyBetween validates its bounds, prefers a neighbouring whole
 * integer, and falls back to midpoint to extend the fraction. generateNKeysBetween starts at "a0"
 * and counts upwards.
 */
#include "common/indexing.h"

namespace marigold {

namespace {

// The digits stand in ascending code-unit order, which makes comparing texts of equal length the
// same as comparing their values.
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
const QString kSmallestInteger = QStringLiteral("A") + QString(26, QLatin1Char('0'));

[[noreturn]] void failIndexing(const QString &message)
{
    throw IndexingError(message.toStdString());
}

int digitValue(QChar c)
{
    return kDigits.indexOf(c);
}

// Length including the head: 'a' and 'Z' give 2, 'b' and 'Y' give 3, and 'z' and 'A' give 27.
// Longer integers thus sort further out on both sides.
int integerLength(QChar head)
{
    const ushort c = head.unicode();
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 2;
    if (c >= 'A' && c <= 'Z')
        return 'Z' - c + 2;
    failIndexing(QStringLiteral("Invalid order key head: ") + head);
}

QString integerPart(const QString &key)
{
    const int length = integerLength(key.at(0));
    if (length > key.size())
        failIndexing(QStringLiteral("Invalid order key: ") + key);
    return key.left(length);
}

void validateInteger(const QString &integer)
{
    if (integer.isEmpty() || integer.size() != integerLength(integer.at(0)))
        failIndexing(QStringLiteral("Invalid integer part of order key: ") + integer);
}

void validateKey(const QString &key)
{
    if (key.isEmpty())
        failIndexing(QStringLiteral("Invalid order key head: "));
    // Nothing could be placed below this key, so it is refused as a bound.
    if (key == kSmallestInteger)
        failIndexing(QStringLiteral("Invalid order key: ") + key);
    const QString integer = integerPart(key);
    const QString fraction = key.mid(integer.size());
    // A trailing zero would leave no room: no key sorts between "a1" and "a10".
    if (fraction.endsWith(QLatin1Char('0')))
        failIndexing(QStringLiteral("Invalid order key: ") + key);
    for (QChar c : key.mid(1))
        if (digitValue(c) < 0)
            failIndexing(QStringLiteral("Invalid order key: ") + key);
}

// Adds one with carry: "a9" gives "aA", "az" gives "b00" and "Yzz" gives "Z0". The result is empty
// when the largest integer overflows.
std::optional<QString> incrementInteger(const QString &x)
{
    validateInteger(x);
    const QChar head = x.at(0);
    QString digits = x.mid(1);
    bool carry = true;
    for (int i = digits.size() - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits.at(i)) + 1;
        if (d == kDigits.size()) {
            digits[i] = QLatin1Char('0');
        } else {
            digits[i] = kDigits.at(d);
            carry = false;
        }
    }
    if (!carry)
        return QString(head) + digits;
    if (head == QLatin1Char('Z'))
        return QStringLiteral("a0");
    if (head == QLatin1Char('z'))
        return std::nullopt;
    const QChar next(head.unicode() + 1);
    if (next > QLatin1Char('a'))
        digits += QLatin1Char('0');
    else
        digits.chop(1);
    return QString(next) + digits;
}

// Mirrors incrementInteger: "b00" gives "az", "a0" gives "Zz" and "Z0" gives "Yzz". The result is
// empty below the smallest integer.
std::optional<QString> decrementInteger(const QString &x)
{
    validateInteger(x);
    const QChar head = x.at(0);
    QString digits = x.mid(1);
    bool borrow = true;
    for (int i = digits.size() - 1; borrow && i >= 0; --i) {
        const int d = digitValue(digits.at(i)) - 1;
        if (d == -1) {
            digits[i] = kDigits.back();
        } else {
            digits[i] = kDigits.at(d);
            borrow = false;
        }
    }
    if (!borrow)
        return QString(head) + digits;
    if (head == QLatin1Char('a'))
        return QStringLiteral("Zz");
    if (head == QLatin1Char('A'))
        return std::nullopt;
    const QChar prev(head.unicode() - 1);
    if (prev < QLatin1Char('Z'))
        digits += kDigits.back();
    else
        digits.chop(1);
    return QString(prev) + digits;
}

// Finds a fraction strictly between a and b, where an empty a is zero and an absent b means no
// upper bound. With "" and no bound it gives "V", the digit at position 31.
QString midpoint(const QString &a, const std::optional<QString> &b)
{
    if (b && a >= *b)
        failIndexing(QStringLiteral("Second order key must be greater than the first: ") + a + QStringLiteral(", ") + *b);
    if (a.endsWith(QLatin1Char('0')) || (b && b->endsWith(QLatin1Char('0'))))
        failIndexing(QStringLiteral("Trailing zeros are not allowed: ") + a + QStringLiteral(", ") + b.value_or(QStringLiteral("null")));
    if (b) {
        int n = 0;
        // A shorter a is padded with zeros, so "" and "01" share the prefix "0" and the search
        // goes on with "" and "1".
        while (n < b->size() && (n < a.size() ? a.at(n) : QLatin1Char('0')) == b->at(n))
            ++n;
        if (n > 0)
            return b->left(n) + midpoint(a.mid(n), b->mid(n));
    }
    const int low = a.isEmpty() ? 0 : digitValue(a.at(0));
    const int high = (b && !b->isEmpty()) ? digitValue(b->at(0)) : int(kDigits.size());
    if (high - low > 1)
        return QString(kDigits.at((low + high + 1) / 2));
    // The first digits are adjacent here, so b's first digit alone lies above a and below b: "1"
    // and "25" give "2".
    if (b && b->size() > 1)
        return b->left(1);
    // Keeps a's digit and continues without an upper bound: "1" and "2" give "1V".
    return QString(kDigits.at(low)) + midpoint(a.isEmpty() ? QString() : a.mid(1), std::nullopt);
}

} // namespace

QString Indexing::generateKeyBetween(const std::optional<QString> &a, const std::optional<QString> &b) const
{
    if (a)
        validateKey(*a);
    if (b)
        validateKey(*b);
    if (a && b && *a >= *b)
        failIndexing(QStringLiteral("Second order key must be greater than the first: ") + *a + QStringLiteral(", ") + *b);
    if (!a && !b)
        return QStringLiteral("a0");
    if (!a) {
        const QString ib = integerPart(*b);
        const QString fb = b->mid(ib.size());
        // Must precede the next test, which would return the bare smallest integer, a key that
        // validateKey rejects.
        if (ib == kSmallestInteger)
            return ib + midpoint(QString(), fb);
        if (ib < *b)
            return ib;
        const auto dec = decrementInteger(ib);
        if (!dec)
            failIndexing(QStringLiteral("Cannot decrement any more"));
        return *dec;
    }
    const QString ia = integerPart(*a);
    const QString fa = a->mid(ia.size());
    if (!b) {
        if (const auto inc = incrementInteger(ia))
            return *inc;
        // Reached only when the integer part is already the largest, so the key grows in its
        // fraction.
        return ia + midpoint(fa, std::nullopt);
    }
    const QString ib = integerPart(*b);
    const QString fb = b->mid(ib.size());
    if (ia == ib)
        return ia + midpoint(fa, fb);
    const auto inc = incrementInteger(ia);
    // "a0" and "a2" give "a1", but for "a0" and "a1" the increment is not below b, and the result
    // is "a0V".
    if (inc && *inc < *b)
        return *inc;
    return ia + midpoint(fa, std::nullopt);
}

QStringList Indexing::generateNKeysBetween(int count) const
{
    QStringList keys;
    if (count < 1)
        return keys;
    keys.reserve(count);
    keys.append(QStringLiteral("a0"));
    for (int i = 1; i < count; ++i) {
        // These keys are whole integers; without a carry the next one differs
        // only in its last digit. Restores make thousands of them.
        const QString &previous = keys.back();
        const int last = digitValue(previous.back());
        // A last digit of 'z' needs a carry, so "az" takes the general path and yields "b00".
        if (last >= 0 && last + 1 < kDigits.size() && previous.size() == integerLength(previous.at(0))) {
            QString next = previous;
            next[next.size() - 1] = kDigits.at(last + 1);
            keys.append(std::move(next));
        } else {
            keys.append(generateKeyBetween(previous, std::nullopt));
        }
    }
    return keys;
}

const Indexing &indexing()
{
    static const Indexing instance;
    return instance;
}

} // namespace marigold
