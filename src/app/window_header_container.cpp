/*
 * Keeps the title strip's visibility in step with the system version and the narrow-view flag. The
 * constructor watches both and then calls _update once for the starting state.
 */
#include "app/window_header_container.h"

#include "providers/runtime_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"

namespace marigold {

WindowHeaderContainer::WindowHeaderContainer(StateContainer &container, bool systemTitleBarHidden, QWidget *child,
                                             QWidget *parent)
    : WindowHeaderLayout(child, parent)
    , _container(container)
    , _systemTitleBarHidden(systemTitleBarHidden)
{
    _watches.push_back(_container.watch(versionProvider, [this](const int &, const int &) { _update(); }));
    _watches.push_back(_container.watch(isMobileViewProvider, [this](const bool &, const bool &) { _update(); }));
    _update();
}

void WindowHeaderContainer::_update()
{
    // Both values are read afresh, so either watch can call this and ignore its arguments. With
    // the title bar hidden and a narrow view, version 11 shows the strip and version 10 does not.
    setWithHeader(showsHeader(_systemTitleBarHidden, _container.read(versionProvider),
                              _container.read(isMobileViewProvider)));
}

} // namespace marigold
