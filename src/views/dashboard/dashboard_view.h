#pragma once

// The first tab's page: the account summary, the node list and, in
// developer mode, the card grid, with the start button floating over them.

#include "views/common/titled_page.h"

namespace marigold {

class StartButton;
class StateContainer;

// The page's blocks sit inside these margins; the bottom one leaves room
// for the floating start button.
[[nodiscard]] QMargins dashboardMargins();

class DashboardView : public TitledPage {
    Q_OBJECT
public:
    explicit DashboardView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] StartButton *startButton() const { return _start; }
    // The column the page's blocks go into.
    [[nodiscard]] QWidget *content() const { return _content; }

private:
    DashboardView(StateContainer &container, QWidget *content, StartButton *start, QWidget *parent);

    StateContainer &_container;
    StartButton *_start;
    QWidget *_content;
};

} // namespace marigold
