#pragma once

#include "common/errors.h"
#include "l10n/locale.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>

class QObject;

namespace marigold {

// Reading the accessor where none was loaded or installed.
struct LocalizationStateError : Error {
    using Error::Error;
};

class AppLocalizationDelegate;

// The texts of the application, one member per message key, each looked up in the
// current message locale at the moment of the call (English when it has no table or
// entry). Instances hold nothing, so every instance answers alike.
class AppLocalizations {
public:
    [[nodiscard]] static const AppLocalizationDelegate &delegate();

    // The instance of the latest load; throws LocalizationStateError before any load.
    [[nodiscard]] static AppLocalizations current();
    [[nodiscard]] static bool hasCurrent();

    // Registers the locale's table and makes it current. Completes at once.
    static AppLocalizations load(const Locale &locale);

    // The instance of the nearest localisation scope above a widget or object.
    [[nodiscard]] static AppLocalizations of(const QObject *context);
    [[nodiscard]] static std::optional<AppLocalizations> maybeOf(const QObject *context);
    // The shell marks its root as the scope.
    static void installScope(QObject *root);

    // Forgets every load and registration of this thread (tests only).
    static void resetForTesting();

    // Every message key, in the English table's order.
    [[nodiscard]] static const QStringList &messageKeys();

#include "l10n/app_localizations_members.inc"
};

class AppLocalizationDelegate {
public:
    // The language alone decides: zh_TW and en_GB are supported, de is not.
    [[nodiscard]] bool isSupported(const Locale &locale) const;
    AppLocalizations load(const Locale &locale) const;
    [[nodiscard]] bool shouldReload(const AppLocalizationDelegate &) const { return false; }
};

// For code without a screen: actions, managers, the tray, services. Off the UI thread
// it answers with the English defaults.
[[nodiscard]] AppLocalizations currentAppLocalizations();

// A key built at run time; the key itself when no table has it.
[[nodiscard]] QString lookupKey(const QString &key);

// The label of a hot key action ("action_" + the action's name).
[[nodiscard]] QString actionMessage(const QString &hotActionName);

// The locale to load at start-up: the supported locale the stored setting, else
// the system's preferred locales, resolve to, as the shell resolves them; English
// where no wanted language (or country) has a table.
[[nodiscard]] Locale startupLocale(const std::optional<QString> &setting, const QList<Locale> &preferred);

} // namespace marigold
