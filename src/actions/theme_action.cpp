/*
 * Posts each write to the Qt event loop, so the container changes only after the calling code has
 * returned to it.
 */
#include "actions/theme_action.h"

#include "models/enums.h"
#include "platform/system_appearance.h"
#include "providers/runtime_providers.h"
#include "state/container.h"

#include <QObject>

namespace marigold {

ThemeAction::ThemeAction(StateContainer &container) : _container(container), _context(std::make_unique<QObject>()) {}

ThemeAction::~ThemeAction() = default;

ThemeAction &themeAction(StateContainer &container)
{
    return container.action<ThemeAction>(kThemeActionProvider);
}

void ThemeAction::updateBrightness()
{
    // The brightness is read when the queued call runs, not when it is requested.
    QMetaObject::invokeMethod(
        _context.get(),
        [this] { _container.set(systemBrightnessProvider, systemAppearance().brightness()); },
        Qt::QueuedConnection);
}

void ThemeAction::updateViewSize(QSizeF size)
{
    // The size is captured at the call; queued calls run in order, so the last size wins.
    QMetaObject::invokeMethod(
        _context.get(), [this, size] { _container.set(viewSizeProvider, size); }, Qt::QueuedConnection);
}

} // namespace marigold
