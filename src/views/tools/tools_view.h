#pragma once

// The tools tab's page: the entry to every settings screen.

#include <QWidget>

namespace marigold {

class StateContainer;

class ToolsView : public QWidget {
    Q_OBJECT
public:
    explicit ToolsView(StateContainer &container, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    StateContainer &_container;
};

} // namespace marigold
