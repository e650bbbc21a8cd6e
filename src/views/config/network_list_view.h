#pragma once

// The network screen's list: "System" (system proxy, bypass domains) and
// "Options" (TUN, auto set system DNS, stack mode).

#include "views/config/config_rows.h"

namespace marigold {

class NetworkListView : public ConfigList {
    Q_OBJECT
public:
    explicit NetworkListView(StateContainer &container, QWidget *parent = nullptr);
};

} // namespace marigold
