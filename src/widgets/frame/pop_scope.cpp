#include "widgets/frame/pop_scope.h"

#include "common/timing.h"
#include "widgets/frame/route.h"
#include "widgets/layout/host_child.h"

#include <QCoreApplication>

namespace marigold {

namespace {

QCoro::Task<void> answerBackRequest(CommonPopScope *scope, LifeGuard life, CommonPopScope::OnPop onPop)
{
    const bool leave = co_await onPop(scope);
    // The page may have gone while the answer was awaited.
    if (!leave || !life.alive())
        co_return;
    if (Route *route = Route::of(scope))
        route->pop();
}

} // namespace

CommonPopScope::CommonPopScope(QWidget *child, OnPop onPop, QWidget *parent)
    : QWidget(parent), _onPop(std::move(onPop))
{
    hostChild(this, child);
}

void CommonPopScope::handleBackRequest()
{
    if (_onPop)
        detachTask(answerBackRequest(this, _life.guard(), _onPop), QStringLiteral("back request"));
}

SystemBackBlock::SystemBackBlock(QWidget *child, SetBlocked setBlocked, QWidget *parent)
    : QWidget(parent), _setBlocked(std::move(setBlocked))
{
    hostChild(this, child);
}

SystemBackBlock::~SystemBackBlock()
{
    if (!_setBlocked)
        return;
    // The flag clears after the frame the block left in.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [set = _setBlocked] { set(false); }, Qt::QueuedConnection);
}

void SystemBackBlock::showEvent(QShowEvent *)
{
    if (std::exchange(_shown, true) || !_setBlocked)
        return;
    // Dropped if the block goes before that frame; its removal then clears the flag.
    QMetaObject::invokeMethod(this, [this] { _setBlocked(true); }, Qt::QueuedConnection);
}

} // namespace marigold
