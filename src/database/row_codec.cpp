/*
 * Turns a NULL or a non-integer value in a column into a RowReadError that names the column.
 */
#include "database/row_codec.h"

namespace marigold::sqlvalue {

void throwNullColumn(const QString &column)
{
    throw RowReadError(("Null value in the non-null column " + column).toStdString());
}

void throwWrongKind(const QString &column, const QVariant &value)
{
    throw RowReadError(("Column " + column + " holds no integer: " + value.toString()).toStdString());
}

} // namespace marigold::sqlvalue
