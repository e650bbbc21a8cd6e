#pragma once

#include "common/errors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace marigold {

// Malformed ordering keys; the message names the offending key or keys.
struct IndexingError : Error {
    using Error::Error;
};

// Fractional ordering keys: texts whose code-unit order is the order of the
// items, so one item moves by taking a key between its new neighbours.
class Indexing {
public:
    [[nodiscard]] QString generateKeyBetween(const std::optional<QString> &a, const std::optional<QString> &b) const;
    [[nodiscard]] QStringList generateNKeysBetween(int count) const;
};

const Indexing &indexing();

} // namespace marigold
