#pragma once

#include "l10n/locale.h"

#include <QObject>

#include <functional>

namespace marigold {

class StateContainer;

// Loads the texts of the language the settings ask for as soon as the setting
// changes, and tells every window, so open pages retranslate in place instead
// of waiting for a restart.
class LocaleManager : public QObject {
    Q_OBJECT
public:
    using PreferredLocales = std::function<QList<Locale>()>;

    explicit LocaleManager(StateContainer &container, QObject *parent = nullptr,
                           PreferredLocales preferred = &systemPreferredLocales);

    [[nodiscard]] const Locale &loaded() const { return _loaded; }

private:
    void _apply(const std::optional<QString> &setting);

    PreferredLocales _preferred;
    Locale _loaded;
};

} // namespace marigold
