#pragma once

// The developer screen: the switch that turns developer mode off again, and
// test and maintenance actions.

#include "views/common/titled_page.h"

#include <QCoroTask>

class QScrollArea;

namespace marigold {

class StateContainer;

class DeveloperView : public TitledPage {
    Q_OBJECT
public:
    // The crash test is offered only in a pre-release build.
    DeveloperView(StateContainer &container, bool preRelease, QWidget *parent = nullptr);

    // A thousand numbered test lines into the log list.
    static void addTestLogs(StateContainer &container);

protected:
    void changeEvent(QEvent *event) override;

private:
    DeveloperView(StateContainer &container, bool preRelease, QScrollArea *list, QWidget *parent);
    void _build();

    StateContainer &_container;
    bool _preRelease;
    QScrollArea *_list;
};

} // namespace marigold
