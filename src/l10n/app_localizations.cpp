#include "l10n/app_localizations.h"

#include "common/threads.h"
#include "l10n/message_lookup.h"

#include <QCoreApplication>
#include <QObject>

using namespace Qt::Literals::StringLiterals;

namespace marigold {

namespace {

constexpr const char *kScopeProperty = "marigoldLocalizationScope";

// Per thread, like the lookup state: a thread that never loaded has no current instance.
thread_local bool tLoaded = false;

} // namespace

const AppLocalizationDelegate &AppLocalizations::delegate()
{
    static const AppLocalizationDelegate kDelegate;
    return kDelegate;
}

AppLocalizations AppLocalizations::current()
{
    if (!tLoaded)
        throw LocalizationStateError("no message locale has been loaded yet");
    return AppLocalizations{};
}

bool AppLocalizations::hasCurrent()
{
    return tLoaded;
}

AppLocalizations AppLocalizations::load(const Locale &locale)
{
    const QString name = localeNameFor(locale);
    initializeMessages(name);
    setCurrentLocaleName(name);
    tLoaded = true;
    return AppLocalizations{};
}

void AppLocalizations::resetForTesting()
{
    resetMessageLookupForTesting();
    tLoaded = false;
}

AppLocalizations AppLocalizations::of(const QObject *context)
{
    if (auto found = maybeOf(context))
        return *found;
    throw LocalizationStateError("no localisation scope above this object");
}

std::optional<AppLocalizations> AppLocalizations::maybeOf(const QObject *context)
{
    for (const QObject *o = context; o; o = o->parent()) {
        if (o->property(kScopeProperty).toBool())
            return hasCurrent() ? std::optional<AppLocalizations>(AppLocalizations{}) : std::nullopt;
    }
    return std::nullopt;
}

void AppLocalizations::installScope(QObject *root)
{
    root->setProperty(kScopeProperty, true);
}

bool AppLocalizationDelegate::isSupported(const Locale &locale) const
{
    return isSupportedLanguage(locale);
}

AppLocalizations AppLocalizationDelegate::load(const Locale &locale) const
{
    return AppLocalizations::load(locale);
}

AppLocalizations currentAppLocalizations()
{
    // A worker thread has no locale of its own; every text is the English default there.
    if (!onUiThread())
        return AppLocalizations{};
    return AppLocalizations::current();
}

QString lookupKey(const QString &key)
{
    return lookupMessage(key, key);
}

QString actionMessage(const QString &hotActionName)
{
    return lookupKey(u"action_"_s + hotActionName);
}

Locale startupLocale(const std::optional<QString> &setting, const QList<Locale> &preferred)
{
    // A locale without a table would leave the run-time keys (the tray's) as they are.
    return resolveLocale(localeForString(setting), preferred);
}

} // namespace marigold
