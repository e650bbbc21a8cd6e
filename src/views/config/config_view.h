#pragma once

// The basic configuration page: the everyday fields of the core patch and
// two application settings, one row each.

#include "views/common/titled_page.h"

class QScrollArea;

namespace marigold {

class StateContainer;

class ConfigView : public TitledPage {
    Q_OBJECT
public:
    explicit ConfigView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] QScrollArea *list() const { return _list; }

private:
    ConfigView(QScrollArea *list, QWidget *parent);

    QScrollArea *_list;
};

} // namespace marigold
