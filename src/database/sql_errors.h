#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace marigold {

// A statement that SQLite refused, or a connection that could not be opened.
struct SqlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A row refused before any SQL ran: required fields absent, or null where the
// column is NOT NULL. `fields` holds the offending row-field names.
struct InvalidDataError : std::runtime_error {
    InvalidDataError(const QString &message, QStringList failing)
        : std::runtime_error(message.toStdString()), fields(std::move(failing))
    {
    }
    QStringList fields;
};

// A stored value that does not fit its field: NULL in a non-null column, a JSON
// text of the wrong shape, an enum name that names nothing.
struct RowReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace marigold
