#pragma once

// The account tab's page.

#include "views/common/titled_page.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace marigold {

class StateContainer;

class MariAccountPage : public TitledPage {
    Q_OBJECT
public:
    explicit MariAccountPage(StateContainer &container, QWidget *parent = nullptr);

private:
    StateContainer &_container;
};

// Leads the user to sign in; true once signed in. Until the sign-in dialog
// exists this shows the account tab and answers false.
QCoro::Task<bool> showMariAccountLoginDialog(StateContainer *container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail = std::nullopt);

} // namespace marigold
