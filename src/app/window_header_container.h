#pragma once

#include "state/cell.h"
#include "widgets/frame/window_header.h"

#include <vector>

namespace marigold {

class StateContainer;

// The title strip where the system's title bar is hidden (macOS 11 and later)
// and the layout is the narrow one. Desktops that draw their own title bar
// never get it.
class WindowHeaderContainer : public WindowHeaderLayout {
    Q_OBJECT
public:
    WindowHeaderContainer(StateContainer &container, bool systemTitleBarHidden, QWidget *child,
                          QWidget *parent = nullptr);

    [[nodiscard]] static bool showsHeader(bool systemTitleBarHidden, int osMajorVersion, bool isMobileView)
    {
        return systemTitleBarHidden && osMajorVersion > 10 && isMobileView;
    }

private:
    void _update();

    StateContainer &_container;
    bool _systemTitleBarHidden;
    std::vector<Subscription> _watches;
};

} // namespace marigold
