/*
 * Builds a setting row whose delegate picks the control it shows and what a tap does, and holds
 * the radio choice shared by the rows below a widget. The constructor puts a switch or radio into
 * a slot of the tile; tap() later visits the same variant to call a callback, or to start a
 * coroutine that waits for a dialog or page and passes on its result. RadioGroup hangs as a child
 * of a root widget, and a radio row looks it up when polished or reparented, then refreshes on
 * valueChanged.
 */
#include "widgets/lists/list_item.h"

#include "common/timing.h"
#include "widgets/controls/common_radio.h"
#include "widgets/controls/common_switch.h"
#include "widgets/effects/open_container.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/layout/subtree_mark.h"
#include "widgets/lists/list_tile.h"

#include <QEvent>

namespace marigold {

RadioGroup::RadioGroup(QWidget *root, QVariant value, OnChanged onChanged)
    : QObject(root), _value(std::move(value)), _onChanged(std::move(onChanged))
{
}

RadioGroup *RadioGroup::provide(QWidget *root, QVariant value, OnChanged onChanged)
{
    // Keeps one group directly under the root. The search stops at direct children, so a group
    // deeper in the subtree survives, and deleting null does nothing when there was none.
    delete root->findChild<RadioGroup *>(QString(), Qt::FindDirectChildrenOnly);
    return new RadioGroup(root, std::move(value), std::move(onChanged));
}

RadioGroup *RadioGroup::of(const QWidget *widget)
{
    return nearestMark<RadioGroup>(widget);
}

void RadioGroup::setValue(QVariant value)
{
    if (value == _value)
        return;
    // Stored before the signal, because the rows read value() while handling it. An equal value
    // has already returned above and causes no refresh.
    _value = std::move(value);
    Q_EMIT valueChanged();
}

// Reports a request and leaves _value alone until the owner calls setValue. With 2 chosen,
// choose(2) hands over none and choose(3) hands over 3.
void RadioGroup::choose(const QVariant &value)
{
    if (_onChanged)
        _onChanged(value == _value ? std::nullopt : std::optional<QVariant>(value));
}

namespace {

ListTileMetrics metricsOf(const ListItemProps &props)
{
    ListTileMetrics m;
    // An absent option keeps the default that ListTileMetrics sets.
    if (props.contentPadding)
        m.contentPadding = *props.contentPadding;
    if (props.horizontalTitleGap)
        m.horizontalTitleGap = *props.horizontalTitleGap;
    m.minVerticalPadding = props.minVerticalPadding;
    m.minTileHeight = props.minTileHeight;
    m.singleLine = props.singleLine;
    return m;
}

} // namespace

ListItem::ListItem(ListItemProps props, QWidget *parent)
    : QWidget(parent), _delegate(std::move(props.delegate)), _onTap(std::move(props.onTap))
{
    QWidget *leading = props.leading;
    QWidget *trailing = props.trailing;
    if (auto *d = std::get_if<SwitchDelegate>(&_delegate)) {
        // The switch takes the trailing slot, so a widget the caller passed there is deleted
        // rather than left without an owner.
        delete trailing;
        trailing = _switch = new CommonSwitch(d->value);
        connect(_switch, &CommonSwitch::changed, this, [onChanged = d->onChanged](bool value) {
            if (onChanged)
                onChanged(value);
        });
    } else if (std::holds_alternative<RadioDelegate>(_delegate)) {
        delete leading;
        leading = _radio = new CommonRadio(false);
        connect(_radio, &QAbstractButton::clicked, this, [this] {
            // The group is read at click time through a QPointer, so a click with no group, or
            // after the group was deleted, does nothing.
            if (_group)
                _group->choose(std::get<RadioDelegate>(_delegate).value);
        });
    }
    _tile = new ListTile({.leading = leading,
                          .title = std::move(props.title),
                          .subtitle = std::move(props.subtitle),
                          .trailing = trailing,
                          .metrics = metricsOf(props)});
    // Index 0 is std::monostate: a row with a real delegate is tappable, a plain one needs an
    // onTap.
    _tile->setTappable(_delegate.index() != 0 || bool(_onTap));
    connect(_tile, &QAbstractButton::clicked, this, &ListItem::tap);
    if (auto *d = std::get_if<OpenDelegate>(&_delegate)) {
        // The tile takes the taps itself; the container only carries the
        // transition when the row opens its page in the mobile view.
        _container = new OpenContainer([tile = _tile](std::function<void()>) { return tile; },
                                       [this, page = d->page](OpenContainerClose) { return page(this); },
                                       [onChanged = d->onChanged](RouteResult result) {
                                           if (onChanged)
                                               onChanged(std::move(result));
                                       });
        _container->setParent(this);
    } else {
        _tile->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ListItem::sizeHint() const
{
    return _tile->sizeHint();
}

int ListItem::heightForWidth(int width) const
{
    return _tile->heightForWidth(width);
}

// The row has no layout of its own, so that lists ask the row (and so the
// tile) for its height at a width.
void ListItem::resizeEvent(QResizeEvent *)
{
    _body()->setGeometry(rect());
}

QWidget *ListItem::_body() const
{
    return _container ? static_cast<QWidget *>(_container) : _tile;
}

bool ListItem::event(QEvent *event)
{
    // A row may be built before it is placed under a group's root, so the lookup waits for the
    // events that come when it gets a parent or is about to be shown.
    if (_radio && (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange))
        _refreshRadio();
    // With no layout on the row, a changed size of the tile would stop here, so the request is
    // passed upward as the row's own updateGeometry().
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void ListItem::_refreshRadio()
{
    // Has to run before the next line reads _group. A row without a group shows its radio
    // unselected.
    followMark(_group, this, &RadioGroup::valueChanged, &ListItem::_refreshRadio);
    _radio->setSelected(_group && _group->value() == std::get<RadioDelegate>(_delegate).value);
}

void ListItem::tap()
{
    std::visit(
        [this](const auto &d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, std::monostate>) {
                if (_onTap)
                    _onTap();
            } else if constexpr (std::is_same_v<D, SwitchDelegate>) {
                // Negates the value the row was built with, so a second tap before a rebuild
                // reports the same value again.
                if (d.onChanged)
                    d.onChanged(!d.value);
            } else if constexpr (std::is_same_v<D, InputDelegate>) {
                detachTask(_openInput(d), QStringLiteral("ListItem input"));
            } else if constexpr (std::is_same_v<D, OptionsDelegate>) {
                detachTask(_openOptions(d), QStringLiteral("ListItem options"));
            } else if constexpr (std::is_same_v<D, OpenDelegate>) {
                detachTask(_openPage(d), QStringLiteral("ListItem page"));
            } else if constexpr (std::is_same_v<D, RadioDelegate>) {
                // A tap beside the radio does not reach the group; the radio's own click goes to
                // choose().
                if (d.onTap)
                    d.onTap();
            }
        },
        _delegate);
}

// Takes the delegate by value, so the callback used after the wait comes from the coroutine's own
// copy and not from the row's member. The two coroutines below do the same.
QCoro::Task<void> ListItem::_openInput(InputDelegate d)
{
    auto *dialog = new InputDialog(
        {.title = d.title, .value = d.value, .suffixText = d.suffixText, .resetValue = d.resetValue, .validator = d.validator});
    const RouteResult result = co_await showDialogRoute(this, dialog);
    // The owner decides what nothing means.
    if (d.onChanged)
        d.onChanged(result ? std::optional<QString>(result->toString()) : std::nullopt);
}

QCoro::Task<void> ListItem::_openOptions(OptionsDelegate d)
{
    auto *dialog = new OptionsDialog(d.title, d.options, d.value, d.textBuilder);
    const RouteResult result = co_await showDialogRoute(this, dialog);
    if (d.onChanged)
        d.onChanged(result);
}

QCoro::Task<void> ListItem::_openPage(OpenDelegate d)
{
    const ViewMode viewMode = d.viewMode ? d.viewMode() : ViewMode::desktop;
    if (viewMode == ViewMode::mobile) {
        // The container tells the change callback.
        co_await _container->openContainer();
        // Returns without calling onChanged: the container got its own copy in the constructor,
        // and a call here would report the result twice.
        co_return;
    }
    // Always a full page outside the mobile view, whatever the width and blur say.
    const ExtendProps props{.maxWidth = d.maxWidth, .blur = d.blur, .forcePage = true};
    const RouteResult result = co_await showExtend(this, d.page, viewMode, props);
    if (d.onChanged)
        d.onChanged(result);
}

} // namespace marigold
