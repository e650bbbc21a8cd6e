#pragma once

// The tools tab's page: the entry to every settings screen.

#include "views/common/titled_page.h"

namespace marigold {

class StateContainer;

class ToolsView : public TitledPage {
    Q_OBJECT
public:
    explicit ToolsView(StateContainer &container, QWidget *parent = nullptr);

private:
    StateContainer &_container;
};

} // namespace marigold
