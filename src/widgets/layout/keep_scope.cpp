/*
 * A flag on a wrapper widget, with a search that finds a set flag anywhere in a row.
 */
#include "widgets/layout/keep_scope.h"

#include "widgets/layout/host_child.h"

#include <algorithm>

namespace marigold {

KeepScope::KeepScope(QWidget *child, bool keep, QWidget *parent) : QWidget(parent), _keep(keep)
{
    hostChild(this, child);
}

void KeepScope::setKeep(bool keep)
{
    // Setting the same value again emits nothing.
    if (keep == _keep)
        return;
    _keep = keep;
    Q_EMIT keepChanged(keep);
}

bool KeepScope::keepsAlive(const QWidget *row)
{
    if (!row)
        return false;
    // findChildren looks only below the row, so the row itself is tested first.
    if (const auto *scope = qobject_cast<const KeepScope *>(row); scope && scope->keep())
        return true;
    const QList<KeepScope *> scopes = row->findChildren<KeepScope *>();
    return std::any_of(scopes.begin(), scopes.end(), [](const KeepScope *s) { return s->keep(); });
}

} // namespace marigold
