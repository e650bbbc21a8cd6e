#pragma once

#include "models/update_manifest.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace marigold {

// What one look at the update manifest found.
struct UpdateCheckResult {
    enum class Kind { available, upToDate, failed };

    Kind kind = Kind::upToDate;
    // The manifest's version, when it is newer than the installed one.
    std::optional<UpdateVersion> version;
    // Why the check could not be made.
    std::exception_ptr failure;

    [[nodiscard]] static UpdateCheckResult available(UpdateVersion version) { return {Kind::available, version, {}}; }
    [[nodiscard]] static UpdateCheckResult upToDate() { return {}; }
    [[nodiscard]] static UpdateCheckResult failed(std::exception_ptr failure) { return {Kind::failed, {}, failure}; }
};

// The manifest's address with its query replaced by t=<milliseconds since the
// epoch>, so that no cache answers in its place.
[[nodiscard]] QUrl buildUpdateManifestUri(const QUrl &manifest, const QDateTime &now);

} // namespace marigold
