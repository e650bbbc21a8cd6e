#pragma once

// The account tab's page.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace marigold {

class StateContainer;

class MariAccountPage : public QWidget {
    Q_OBJECT
public:
    explicit MariAccountPage(StateContainer &container, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    StateContainer &_container;
};

// Leads the user to sign in; true once signed in. Until the sign-in dialog
// exists this shows the account tab and answers false.
QCoro::Task<bool> showMariAccountLoginDialog(StateContainer &container, QPointer<QWidget> context,
                                             std::optional<QString> initialEmail = std::nullopt);

} // namespace marigold
