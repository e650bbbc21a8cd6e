/*
 * Resolves the locale setting and the preferred locales to one locale, and reloads the texts when
 * the result changes. The constructor only records what is loaded; later changes of the setting go
 * through _apply(), which loads first and then notifies the windows.
 */
#include "managers/locale_manager.h"

#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace marigold {

namespace {

const Provider<std::optional<QString>> settingLocaleProvider = selectProvider<std::optional<QString>>(
    "appSettingProvider.locale.texts", appSettingProvider, [](const AppSettingProps &s) { return s.locale; });

} // namespace

LocaleManager::LocaleManager(StateContainer &container, QObject *parent, PreferredLocales preferred)
    : QObject(parent), _preferred(std::move(preferred))
{
    const std::optional<QString> setting = container.read(settingLocaleProvider);
    // The start-up loaded this one already.
    _loaded = startupLocale(setting, _preferred());
    container.watchWith(this, settingLocaleProvider,
                        [this](const std::optional<QString> &, const std::optional<QString> &next) { _apply(next); });
}

void LocaleManager::_apply(const std::optional<QString> &setting)
{
    const Locale next = startupLocale(setting, _preferred());
    // Different settings can resolve to the same locale, and then nothing is reloaded unless no
    // texts are loaded at all.
    if (next == _loaded && AppLocalizations::hasCurrent())
        return;
    _loaded = next;
    AppLocalizations::load(next);
    // Sent, not posted: the windows have their new texts when the setting's
    // write returns.
    QEvent change(QEvent::LanguageChange);
    // The list is a copy, so a window opened by a handler does not disturb the loop.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        QCoreApplication::sendEvent(window, &change);
}

} // namespace marigold
