#pragma once

// The advanced configuration hub: network, on demand, DNS, added rules and
// scripts, each opened as a page of its own.

#include "views/common/titled_page.h"

namespace marigold {

class StateContainer;

class AdvancedConfigView : public TitledPage {
    Q_OBJECT
public:
    explicit AdvancedConfigView(StateContainer &container, QWidget *parent = nullptr);

    // The network page: its title and the network list.
    [[nodiscard]] static QWidget *networkPage(StateContainer &container);
};

} // namespace marigold
