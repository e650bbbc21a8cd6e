#pragma once

#include <QString>

#include <ostream>

// Readable Qt texts in test failure messages (lists of texts print through
// these too). Internal linkage, so it cannot clash with another printer.
static inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
