#pragma once

#include "common/errors.h"

#include <QString>
#include <QStringList>

namespace marigold {

// A statement that SQLite refused, or a connection that could not be opened.
struct SqlError : Error {
    using Error::Error;
};

// A row refused before any SQL ran: required fields absent, or null where the
// column is NOT NULL. `fields` holds the offending row-field names.
struct InvalidDataError : Error {
    InvalidDataError(const QString &message, QStringList failing) : Error(message), fields(std::move(failing))
    {
    }
    QStringList fields;
};

// A stored value that does not fit its field: NULL in a non-null column, a JSON
// text of the wrong shape, an enum name that names nothing.
struct RowReadError : Error {
    using Error::Error;
};

} // namespace marigold
