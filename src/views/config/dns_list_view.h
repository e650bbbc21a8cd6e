#pragma once

// The DNS screen: the override switch, then the DNS options and the fallback
// filter of the core patch, and a reset to the default DNS in the title bar.

#include "views/common/titled_page.h"
#include "views/config/config_rows.h"

#include <QCoroTask>

class QAbstractButton;

namespace marigold {

class DnsListView : public ConfigList {
    Q_OBJECT
public:
    explicit DnsListView(StateContainer &container, QWidget *parent = nullptr);
};

class DnsView : public TitledPage {
    Q_OBJECT
public:
    explicit DnsView(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] QAbstractButton *resetButton() const { return _reset; }

protected:
    void changeEvent(QEvent *event) override;

private:
    DnsView(StateContainer &container, QAbstractButton *reset, QWidget *parent);

    QAbstractButton *_reset;
};

// Asks first; only a confirmation puts the default DNS into the patch. The
// rest of the patch and the override switch stay as they are.
QCoro::Task<void> resetDns(StateContainer *container);

} // namespace marigold
