/*
 * Reads release numbers from text and from the JSON update document, compares them and prints them
 * back. The document's version goes through the same strict parser as an installed one, so both
 * sides of a comparison follow one form. Rejected input leaves as a FormatError.
 */
#include "models/update_manifest.h"

#include <QRegularExpression>

namespace marigold {

namespace {
// The patterns of the callers let only ASCII digits through, so what can still fail here is size:
// 9223372036854775808 is one more than a qint64 holds.
qint64 parseGroup(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        throw FormatError(QStringLiteral("Invalid radix-10 number"), digits);
    return value;
}
} // namespace

UpdateVersion UpdateVersion::parse(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)(?:\\+([0-9]+))?")));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("Invalid update version"), text);
    UpdateVersion v;
    v.major = parseGroup(match.captured(1));
    v.minor = parseGroup(match.captured(2));
    v.patch = parseGroup(match.captured(3));
    if (match.hasCaptured(4))
        v.build = parseGroup(match.captured(4));
    return v;
}

UpdateVersion UpdateVersion::installed(const QString &version, const QString &buildNumber)
{
    UpdateVersion v = parse(version);
    if (version.contains(QLatin1Char('+')) || buildNumber.isEmpty())
        return v;
    // The digits are checked first because toLongLong would also take a sign, as in "-3".
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    if (!digits.match(buildNumber).hasMatch())
        throw FormatError(QStringLiteral("Invalid installed build number"), buildNumber);
    v.build = parseGroup(buildNumber);
    return v;
}

int UpdateVersion::compareTo(const UpdateVersion &other) const
{
    // The defaulted order goes by major, minor, patch, then build, as numbers: 1.10.0 is above
    // 1.9.9, and 1.4.2+17 is above 1.4.2.
    const auto order = *this <=> other;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QString UpdateVersion::toString() const
{
    QString out = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (build != 0)
        out += QLatin1Char('+') + QString::number(build);
    return out;
}

UpdateManifest UpdateManifest::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatError(QStringLiteral("Update manifest must be a JSON object"));
    const auto schema = json.find("schema_version");
    // The end() test must come first, before the iterator is dereferenced. The texts 1.0 and "1"
    // are refused too, as neither is a JSON integer.
    if (schema == json.end() || !schema->is_number_integer() || schema->get<std::int64_t>() != 1)
        throw FormatError(QStringLiteral("Unsupported update manifest schema"));
    const auto version = json.find("version");
    if (version == json.end() || !version->is_string())
        throw FormatError(QStringLiteral("Update manifest version must be a string"));
    return UpdateManifest{UpdateVersion::parse(QString::fromStdString(version->get<std::string>()))};
}

} // namespace marigold
