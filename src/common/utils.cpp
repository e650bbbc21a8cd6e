/*
 * Makes ids, numbered labels, dated file names and random text, picks the machine's address to
 * show, and reads a download's file name from a header value. The address choice has two stages:
 * getLocalIpAddress collects and filters what the system reports, then localIpAddressOf ranks that
 * list without touching the system. Header values pass through headerParameters and then, for the
 * extended form, strictPercentDecode, which throws instead of guessing. The one piece of state is
 * the optional clock behind _nowMicros, which id() reads. Callers reach the shared instance
 * through utils().
 */
#include "common/utils.h"

#include "common/app_info.h"

#include <QDate>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace marigold {

bool isWifi(const NetworkInterfaceInfo &interface)
{
    // Lower-casing first makes the match ignore case. The wireless names match anywhere, so
    // "wlan0" counts, while "en0" and "eth0" must match in full, so "eth1" does not.
    const QString name = interface.name.toLower();
    return name.contains(QLatin1String("wlan")) || name.contains(QLatin1String("wi-fi")) || name == QLatin1String("en0")
        || name == QLatin1String("eth0");
}

bool includesIPv4(const NetworkInterfaceInfo &interface)
{
    return std::any_of(interface.addresses.begin(), interface.addresses.end(),
                       [](const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}

qint64 Utils::_nowMicros() const
{
    // A clock given through setClock replaces the system time, which makes the leading digits of
    // id() predictable.
    if (_clock)
        return _clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString Utils::id() const
{
    // The string starts with undefined contents, so the loop below has to assign all 8 characters
    // before anything reads them.
    QString letters(8, Qt::Uninitialized);
    auto *random = QRandomGenerator::global();
    for (auto &c : letters)
        c = QChar(u'a' + random->bounded(26));
    // Two ids made in the same microsecond share their digits and differ through the random
    // letters alone.
    return QString::number(_nowMicros()) + letters;
}

QString Utils::uuidV4() const
{
    quint8 bytes[16];
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes), 4);
    // The high half of byte 6 becomes the version digit 4 and the low half stays random: 0xAB
    // turns into 0x4B.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    // The top two bits become binary 10, the variant mark, so the fourth group starts with 8, 9, a
    // or b: 0xFF turns into 0xBF.
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QString Utils::getOverwriteLabel(const QString &label) const
{
    // Anchored at the end, so a counter in mid-label is ordinary text: "Work(2) old" becomes
    // "Work(2) old(1)".
    static const QRegularExpression counter(QStringLiteral("\\(([0-9]+)\\)$"));
    const auto match = counter.match(label);
    if (!match.hasMatch())
        return label + QStringLiteral("(1)");
    // Digits beyond 64 bits still count up, as text.
    QString digits = match.captured(1);
    // Adds one by hand, from the right: each 9 turns into 0 and carries on to the left. "199"
    // passes through "190" and "100" to "200", and leading zeros survive, as in "007" to "008".
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[i] == u'9') {
        digits[i] = u'0';
        --i;
    }
    // Running off the left end means every digit was 9, so the number grows by a place: "99" has
    // become "00" and now reads "100".
    if (i < 0)
        digits.prepend(u'1');
    else
        digits[i] = QChar(digits[i].unicode() + 1);
    return label.left(match.capturedStart(0)) + u'(' + digits + u')';
}

QString Utils::localIpAddressOf(QList<NetworkInterfaceInfo> interfaces)
{
    // Wi-Fi outranks IPv4: a wlan0 with just an IPv6 address still comes before an eth1 with IPv4,
    // and its IPv6 address is the result. The stable sort leaves equally ranked interfaces in the
    // order they were given.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto &a, const auto &b) {
        if (isWifi(a) != isWifi(b))
            return isWifi(a);
        return includesIPv4(a) && !includesIPv4(b);
    });
    for (const auto &interface : interfaces) {
        // An interface can rank first and still have no address, so the search moves on to the
        // next one.
        if (interface.addresses.isEmpty())
            continue;
        auto addresses = interface.addresses;
        std::stable_sort(addresses.begin(), addresses.end(), [](const QHostAddress &a, const QHostAddress &b) {
            return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
        });
        return addresses.first().toString();
    }
    return {};
}

QString Utils::getLocalIpAddress() const
{
    // Loopback and link-local addresses are no use to someone reading their
    // address off the screen.
    QList<NetworkInterfaceInfo> interfaces;
    for (const auto &platform : QNetworkInterface::allInterfaces()) {
        if (platform.type() == QNetworkInterface::Loopback || !(platform.flags() & QNetworkInterface::IsUp))
            continue;
        NetworkInterfaceInfo info{platform.name(), {}};
        for (const auto &entry : platform.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.isLoopback() || ip.isLinkLocal())
                continue;
            info.addresses.append(ip);
        }
        // Added even when filtering left it without addresses; localIpAddressOf skips such
        // entries.
        interfaces.append(info);
    }
    return localIpAddressOf(interfaces);
}

namespace {

struct Parameter {
    QString name;
    QString value;
};

// Parameters of a header value such as `attachment; filename="a b.yaml"`.
QList<Parameter> headerParameters(const QString &value)
{
    QList<Parameter> out;
    // What precedes the first semicolon is the disposition type, not a parameter; without a
    // semicolon there are no parameters.
    qsizetype i = value.indexOf(u';');
    if (i < 0)
        return out;
    const qsizetype n = value.size();
    ++i;
    while (i < n) {
        while (i < n && (value[i] == u' ' || value[i] == u'\t' || value[i] == u';'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && value[i] != u'=' && value[i] != u';')
            ++i;
        // Lower case here lets the exact comparison in getFileNameForDisposition find "FileName"
        // too.
        const QString name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        QString val;
        if (i < n && value[i] == u'=') {
            ++i;
            while (i < n && (value[i] == u' ' || value[i] == u'\t'))
                ++i;
            if (i < n && value[i] == u'"') {
                ++i;
                // Inside quotes a semicolon belongs to the value, and a backslash makes the next
                // character literal, so an escaped quote does not end the text.
                while (i < n && value[i] != u'"') {
                    if (value[i] == u'\\' && i + 1 < n)
                        ++i;
                    val += value[i++];
                }
                // Steps over the closing quote. If the quote was never closed, i ends at n + 1,
                // which is why the loops test i < n before reading.
                ++i;
                while (i < n && value[i] != u';')
                    ++i;
            } else {
                const qsizetype start = i;
                while (i < n && value[i] != u';')
                    ++i;
                val = value.mid(start, i - start).trimmed();
            }
        }
        if (!name.isEmpty())
            out.append({name, val});
    }
    return out;
}

QString strictPercentDecode(const QString &text)
{
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        // Both hex digits must be present: for "a%2" the percent sign is at 1 and 1 + 2 reaches
        // the size 3, so it throws.
        if (i + 2 >= raw.size() || !isxdigit(uchar(raw[i + 1])) || !isxdigit(uchar(raw[i + 2])))
            throw DispositionError("Invalid percent encoding in file name: " + text.toStdString());
        bytes += QByteArray::fromHex(raw.mid(i + 1, 2));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error, instead of something kept for a
    // later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy and converts when assigned to a QString. Naming the type here matters: with
    // auto, hasError() below would be asked before any decoding had happened.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        throw DispositionError("Invalid UTF-8 in file name: " + text.toStdString());
    return decoded;
}

} // namespace

std::optional<QString> Utils::getFileNameForDisposition(const std::optional<QString> &value) const
{
    if (!value)
        return std::nullopt;
    const auto parameters = headerParameters(*value);
    // The first parameter of a name wins. An absent one gives nullopt, while one present without a
    // value gives an empty string.
    auto find = [&](const QString &name) -> std::optional<QString> {
        for (const auto &p : parameters) {
            if (p.name == name)
                return p.value;
        }
        return std::nullopt;
    };
    // The extended form takes precedence over the plain one. "UTF-8''a%20b.yaml" splits into
    // "UTF-8" and "a%20b.yaml", which decodes to "a b.yaml". Without the two adjacent quotes the
    // plain "filename" is used.
    if (const auto extended = find(QStringLiteral("filename*"))) {
        const QStringList pieces = extended->split(QStringLiteral("''"));
        if (pieces.size() >= 2)
            return strictPercentDecode(pieces[1]);
    }
    return find(QStringLiteral("filename"));
}

QString Utils::generateRandomString() const
{
    static const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    auto *random = QRandomGenerator::global();
    // bounded(181) yields 0 to 180, so the length runs from 20 to 200.
    const int length = 20 + int(random->bounded(181));
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // An even toss between an ASCII letter or digit and a CJK ideograph. The + 1 makes U+9FA5
        // reachable, because bounded() excludes its upper limit.
        if (random->bounded(2) == 0)
            out += latin[random->bounded(int(latin.size()))];
        else
            out += QChar(char16_t(0x4E00 + random->bounded(0x9FA5 - 0x4E00 + 1)));
    }
    return out;
}

QString Utils::getBackupFileName() const
{
    // The name carries the local date without a time, so two backups made on one day get the same
    // name.
    return QString::fromLatin1(kAppName) + QStringLiteral("_backup_") + QDate::currentDate().toString(Qt::ISODate)
        + QStringLiteral(".zip");
}

QString Utils::logFile() const
{
    return QString::fromLatin1(kAppName) + u'_' + QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".log");
}

QKeyCombination Utils::controlSingleActivator() const
{
    // Control is the command key on macOS and Ctrl elsewhere.
    return QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

template<>
ServiceSlot<Utils> &serviceSlot<Utils>()
{
    // A function-local static is built on the first call, so it does not depend on the
    // initialization order of other source files.
    static ServiceSlot<Utils> slot(madeOnFirstUse<Utils>);
    return slot;
}

Utils &utils()
{
    return serviceSlot<Utils>().get();
}

} // namespace marigold
