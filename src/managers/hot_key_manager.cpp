/*
 * Feeds the stored hot key bindings to the hot key service, one full replacement at a time. A
 * change goes from the watch to _onBindings(), which stores it in _pending, and _drain() applies
 * pending lists until none is left. _updating keeps a second _drain() from starting, and life
 * guards stop the coroutines once the widget is gone.
 */
#include "managers/hot_key_manager.h"

#include "common/common_print.h"
#include "common/log_level.h"
#include "common/timing.h"
#include "common/utils.h"
#include "platform/hot_key_service.h"
#include "providers/settings_providers.h"
#include "state/container.h"

#include <QResizeEvent>
#include <QShortcut>

namespace marigold {

bool isRegistrable(const HotKeyAction &binding)
{
    return binding.key.has_value() && !binding.modifiers.isEmpty();
}

HotKeyManager::HotKeyManager(StateContainer &container, HotKeyService &service, Actions actions, QWidget *child,
                             QWidget *parent)
    : QWidget(parent)
    , _service(service)
    , _actions(std::move(actions))
    , _child(child)
{
    // Reparenting makes this widget the owner of the child. There is no layout, so resizeEvent()
    // keeps the child at full size.
    if (_child)
        _child->setParent(this);
    auto *close = new QShortcut(QKeySequence(utils().controlSingleActivator()), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, [this] {
        if (_actions.closeWindow)
            _actions.closeWindow();
    });
    using Bindings = QList<HotKeyAction>;
    _watch = container.watch(hotKeyActionsProvider, [this](const Bindings &, const Bindings &next) { _onBindings(next); });
    // Applies the bindings already stored, without waiting for a first change.
    _onBindings(container.read(hotKeyActionsProvider));
}

HotKeyManager::~HotKeyManager() = default;

void HotKeyManager::resizeEvent(QResizeEvent *event)
{
    if (_child)
        _child->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void HotKeyManager::_onBindings(const QList<HotKeyAction> &bindings)
{
    // _previous is empty before the first call, so even an empty first list goes through and
    // clears the registrations.
    if (_previous && *_previous == bindings)
        return;
    _previous = bindings;
    // Holds one list only: if B and then C arrive while A is being applied, C overwrites B and
    // _drain() goes from A to C.
    _pending = bindings;
    if (!_updating)
        detachTask(_drain(), QStringLiteral("hot keys"));
}

QCoro::Task<void> HotKeyManager::_drain()
{
    const LifeGuard life = _life.guard();
    _updating = true;
    while (life.alive() && _pending) {
        QList<HotKeyAction> bindings = std::move(*_pending);
        _pending.reset();
        co_await _apply(std::move(bindings));
    }
    // After destruction the members must not be touched, so the flag and the signal are skipped.
    if (!life.alive())
        co_return;
    _updating = false;
    Q_EMIT updated();
}

QCoro::Task<void> HotKeyManager::_apply(QList<HotKeyAction> bindings)
{
    const LifeGuard life = _life.guard();
    HotKeyService &service = _service;
    co_await service.unregisterAll();
    if (!life.alive())
        co_return;
    std::vector<QCoro::Task<void>> registrations;
    std::vector<HotAction> actions;
    for (const HotKeyAction &binding : bindings) {
        if (!isRegistrable(binding))
            continue;
        HotKey hotKey{utils().uuidV4(), quint32(*binding.key), {}};
        for (KeyboardModifier modifier : binding.modifiers)
            hotKey.modifiers.append(modifier);
        const HotAction action = binding.action;
        // The service keeps this callback and may call it late, so the guard is checked before
        // _actions is read.
        auto onKeyDown = [this, life, action] {
            if (life.alive() && _actions.run)
                _actions.run(action);
        };
        registrations.push_back(service.registerHotKey(std::move(hotKey), std::move(onKeyDown)));
        // Kept in step with registrations, so index i names the right action in the warning;
        // skipped bindings enter neither list.
        actions.push_back(action);
    }
    // Started together above; a refused one is logged and the others stay.
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        try {
            co_await std::move(registrations[i]);
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("hot key %1 not registered: %2")
                                  .arg(enumName(actions[i]), QString::fromUtf8(error.what())),
                              LogLevel::warning);
        }
    }
}

} // namespace marigold
