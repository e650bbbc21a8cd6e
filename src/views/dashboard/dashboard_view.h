#pragma once

// The first tab's page: the account summary, the node list and, in
// developer mode, the card grid, with the start button floating over them.

#include <QWidget>

namespace marigold {

class CommonScaffold;
class StartButton;
class StateContainer;

// The page's blocks sit inside these margins; the bottom one leaves room
// for the floating start button.
[[nodiscard]] QMargins dashboardMargins();

class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] CommonScaffold *scaffold() const { return _scaffold; }
    [[nodiscard]] StartButton *startButton() const { return _start; }
    // The column the page's blocks go into.
    [[nodiscard]] QWidget *content() const { return _content; }

protected:
    void changeEvent(QEvent *event) override;

private:

    StateContainer &_container;
    CommonScaffold *_scaffold;
    StartButton *_start;
    QWidget *_content;
};

} // namespace marigold
