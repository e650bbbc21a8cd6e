/*
 * Gives the host a vertical box layout without margins or spacing; a null child leaves that layout
 * empty.
 */
#include "widgets/layout/host_child.h"

#include <QVBoxLayout>
#include <QWidget>

namespace marigold {

void hostChild(QWidget *host, QWidget *child)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

} // namespace marigold
