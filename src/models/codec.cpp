/*
 * Holds the non-template part of the codec: the functions that word its errors, the printing of
 * doubles and the entry for JSON text.
 */
#include "models/codec.h"

#include "common/json_ext.h"

namespace marigold {

const char *jsonTypeName(const Json &j)
{
    switch (j.type()) {
    case Json::value_t::null: return "Null";
    case Json::value_t::boolean: return "bool";
    // Signed and unsigned storage share one name, as the integer codec reads both.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    case Json::value_t::string: return "String";
    case Json::value_t::array: return "List";
    case Json::value_t::object: return "Map";
    default: return "unknown";
    }
}

void throwWrongType(const char *expected, const Json &j)
{
    throw JsonReadError(std::string("type '") + jsonTypeName(j) + "' is not a subtype of type '" + expected + "'");
}

void throwOutOfRange(const char *type, const Json &j)
{
    throw JsonReadError("value " + j.dump() + " is out of range for type '" + type + "'");
}

void throwMissingKey(std::string_view key)
{
    throw JsonReadError("missing required key '" + std::string(key) + "'");
}

void rethrowWithKey(std::string_view key, const JsonReadError &error)
{
    // Each level puts its key in front, so a bad item 3 in `rules` reports `rules: 3: ` and then
    // the cause.
    throw JsonReadError(std::string(key) + ": " + error.what());
}

QString printDouble(double value)
{
    // Whole numbers keep a decimal, so 3 prints as `3.0`. The bound keeps the cast within
    // `qint64`.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    // Seventeen digits identify a double exactly; 0.1 prints as 0.10000000000000001.
    return QString::number(value, 'g', 17);
}

void throwUnsupportedEnumText(const QString &text, const QString &supported)
{
    throw ArgumentError(QStringLiteral("Invalid argument(s): `%1` is not one of the supported values: %2")
                            .arg(text, supported));
}

void throwMissingEnumText(const QString &supported)
{
    throw ArgumentError(QStringLiteral("Invalid argument(s): A value must be provided. Supported values: %1").arg(supported));
}

Json parseJson(const QString &text)
{
    // Kept in a variable because the view below points into its buffer.
    const QByteArray utf8 = text.toUtf8();
    return parseOutsideJson<Json>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace marigold
