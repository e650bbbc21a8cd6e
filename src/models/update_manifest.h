#pragma once

#include "models/codec.h"

#include <QString>

#include <compare>
#include <stdexcept>

namespace marigold {

// Text that is not in the expected form; `source` is the text in question.
class FormatError : public Error {
public:
    FormatError(const QString &message, const QString &source = {}) : Error(message), _source(source) {}
    [[nodiscard]] const QString &source() const { return _source; }

private:
    QString _source;
};

// A release number: major.minor.patch, optionally "+build".
struct UpdateVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    qint64 build = 0;

    // Throws FormatError("Invalid update version") for anything but the exact form.
    [[nodiscard]] static UpdateVersion parse(const QString &text);
    // The installed release: the build number text supplies the build unless
    // the version text carries one itself or the build number is empty.
    [[nodiscard]] static UpdateVersion installed(const QString &version, const QString &buildNumber);

    [[nodiscard]] int compareTo(const UpdateVersion &other) const;
    std::strong_ordering operator<=>(const UpdateVersion &) const = default;
    bool operator==(const UpdateVersion &) const = default;
    [[nodiscard]] QString toString() const;
};

// The update document: {"schema_version": 1, "version": "1.4.2+17"}.
struct UpdateManifest {
    UpdateVersion version;

    [[nodiscard]] static UpdateManifest fromJson(const Json &json);
    bool operator==(const UpdateManifest &) const = default;
};

} // namespace marigold
