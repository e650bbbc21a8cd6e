/*
 * Turns modes, nodes and groups into the text shown to the user; one name test, shared by nodes
 * and groups, decides which count as automatic.
 */
#include "providers/mari_labels.h"

#include "l10n/app_localizations.h"

namespace marigold {

namespace {

// Lower-casing first makes the match ignore case: "Auto-URLTest" becomes "auto-urltest" and
// matches.
bool isUrlTestName(const QString &name)
{
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("url-test")) || lower.contains(QLatin1String("urltest"));
}

} // namespace

QString getMariModeDisplayName(Mode mode, const AppLocalizations &l10n)
{
    switch (mode) {
    case Mode::rule:
        return l10n.smartRouting();
    case Mode::global:
        return l10n.globalProxy();
    case Mode::direct:
        return l10n.directConnection();
    }
    // Reached only by a value outside the enumerators handled above.
    return l10n.smartRouting();
}

QString getMariNodeDisplayName(const QString &name, const AppLocalizations &l10n)
{
    return isUrlTestName(name) ? l10n.best() : name;
}

QString getMariGroupDisplayName(const Group &group)
{
    if (group.type == GroupType::URLTest || isUrlTestName(group.name))
        return currentAppLocalizations().best();
    return group.name;
}

} // namespace marigold
