#pragma once

// How modes, nodes and groups are named in the simplified proxy view.

#include "models/core_records.h"

namespace marigold {

class AppLocalizations;

// "Smart Routing", "Global Proxy" or "Direct Connection".
[[nodiscard]] QString getMariModeDisplayName(Mode mode, const AppLocalizations &l10n);
// An automatic-test node ("url-test", "urltest") shows as "Best"; others by name.
[[nodiscard]] QString getMariNodeDisplayName(const QString &name, const AppLocalizations &l10n);
// A URL-test group, or one named like it, shows as "Best" in the current language.
[[nodiscard]] QString getMariGroupDisplayName(const Group &group);

} // namespace marigold
