#include "widgets/accessibility/kit_accessible.h"

#include "widgets/charts/donut_chart.h"
#include "widgets/charts/line_chart.h"
#include "widgets/controls/common_card.h"
#include "widgets/controls/common_radio.h"
#include "widgets/controls/info_header.h"
#include "widgets/controls/palette.h"
#include "widgets/controls/value_toggle.h"
#include "widgets/effects/cross_slide.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/frame/sheets.h"
#include "widgets/layout/hideable.h"
#include "widgets/lists/list_tile.h"
#include "widgets/menus/popup_menu.h"
#include "widgets/menus/popup_menu_entry.h"
#include "widgets/menus/popup_route.h"
#include "widgets/menus/tab_bar.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace marigold {

namespace {

QString kitText(const char *text)
{
    return QString::fromLatin1(text);
}

// The name of the row a control stands in: a row's switch or radio is
// named by the row (a list row's title, an option row's text, a header's
// label).
QString enclosingRowName(const QWidget *widget)
{
    for (const QWidget *p = widget->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (const auto *tile = qobject_cast<const ListTile *>(p))
            return tile->title();
        if (const auto *header = qobject_cast<const InfoHeader *>(p))
            return header->info().label;
        if (const auto *row = qobject_cast<const QAbstractButton *>(p); row && !row->text().isEmpty())
            return row->text();
    }
    return {};
}

// The texts a control shows inside it (a card's labels, the title of the
// list row it holds), read in order.
QString shownLabels(const QWidget *widget)
{
    QStringList texts;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (child->isHidden())
            continue;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(child))
            text = label->text().trimmed();
        else if (const auto *tile = qobject_cast<const ListTile *>(child))
            text = tile->title().trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
}

// The card whose surface the button is.
const CommonCard *cardOf(const QAbstractButton *button)
{
    for (const QWidget *p = button->parentWidget(); p; p = p->parentWidget()) {
        if (const auto *card = qobject_cast<const CommonCard *>(p))
            return card->surface() == button ? card : nullptr;
    }
    return nullptr;
}

// Parts of a widget that are no widgets themselves (a tab bar's segments, a
// route's barrier) live in Qt's interface cache under ids; the owner's
// interface makes them on first use and removes them with itself.
class VirtualChildren {
public:
    VirtualChildren() = default;
    VirtualChildren(const VirtualChildren &) = delete;
    VirtualChildren &operator=(const VirtualChildren &) = delete;
    ~VirtualChildren()
    {
        for (const QAccessible::Id id : std::as_const(_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface *at(int index, const std::function<QAccessibleInterface *()> &make) const
    {
        if (const auto it = _ids.constFind(index); it != _ids.cend()) {
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*it))
                return iface;
        }
        QAccessibleInterface *iface = make();
        _ids.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    [[nodiscard]] int indexOf(const QAccessibleInterface *iface) const
    {
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == iface)
                return it.key();
        }
        return -1;
    }

private:
    mutable QHash<int, QAccessible::Id> _ids;
};

// The common ground of a part drawn by its owner widget.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit PartAccessible(QWidget *owner) : _owner(owner) {}

    [[nodiscard]] bool isValid() const override { return !_owner.isNull(); }
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override
    {
        return _owner ? _owner->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(_owner.data());
    }
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    [[nodiscard]] QRect rect() const override
    {
        if (!_owner)
            return {};
        const QRect local = localRect();
        return {_owner->mapToGlobal(local.topLeft()), local.size()};
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    [[nodiscard]] virtual QRect localRect() const = 0;
    [[nodiscard]] QAccessible::State ownerState() const
    {
        QAccessible::State state;
        if (!_owner || !_owner->isVisible())
            state.invisible = true;
        if (!_owner || !_owner->isEnabled())
            state.disabled = true;
        return state;
    }

    QPointer<QWidget> _owner;
};

// Buttons of every kind: push buttons, switches, check boxes, radios, menu
// entries, list rows, cards. Named by their label, else their tool tip, else
// the list row they stand in.
class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QAbstractButton *button, QAccessible::Role role, std::function<std::optional<bool>()> checked = {},
                     std::function<QString()> name = {}, std::function<QString()> description = {})
        : QAccessibleWidget(button, role)
        , _checked(std::move(checked))
        , _name(std::move(name))
        , _description(std::move(description))
    {
    }

    [[nodiscard]] QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            for (const QString &name : {_name ? _name() : QString(), button()->text(), widget()->toolTip(),
                                        shownLabels(widget()), enclosingRowName(widget())}) {
                if (!name.isEmpty())
                    return name;
            }
            return {};
        }
        if (t == QAccessible::Description) {
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            const QString own = _description ? _description() : QString();
            // A tool tip that already names the button says nothing more.
            if (!own.isEmpty() || widget()->toolTip() == text(QAccessible::Name))
                return own;
            return widget()->toolTip();
        }
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const std::optional<bool> checked = _checked ? _checked() : std::nullopt) {
            state.checkable = true;
            state.checked = *checked;
        }
        if (button()->isDown())
            state.pressed = true;
        return state;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        if (!pressable())
            return QAccessibleWidget::actionNames();
        QStringList names{pressAction()};
        if (_checked && _checked().has_value())
            names.append(toggleAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (pressable() && (action == pressAction() || action == toggleAction())) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // A list row without a tap and a card that is not pressable take no press.
    [[nodiscard]] bool pressable() const
    {
        if (const auto *tile = qobject_cast<const ListTile *>(widget()))
            return tile->isTappable();
        const CommonCard *card = cardOf(button());
        return !card || card->props().pressable;
    }

    std::function<std::optional<bool>()> _checked;
    std::function<QString()> _name;
    std::function<QString()> _description;
};

// A segment of the tab bar: a page tab, selected while it is the chosen key,
// pressed to choose it when it is enabled.
class TabSegmentAccessible : public PartAccessible {
public:
    TabSegmentAccessible(CommonTabBar *bar, int index) : PartAccessible(bar), _index(index) {}

    [[nodiscard]] bool isValid() const override { return _owner && _index < bar()->segments().size(); }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::PageTab; }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? bar()->segments()[_index].label : QString();
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = ownerState();
        if (!isValid())
            return state;
        const QVariant &key = bar()->segments()[_index].key;
        state.selectable = true;
        state.selected = key == bar()->groupValue();
        state.focusable = true;
        state.focused = bar()->hasFocus() && key == bar()->focusedKey();
        if (!bar()->isSegmentEnabled(key))
            state.disabled = true;
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && isValid())
            bar()->pressSegment(bar()->segments()[_index].key);
    }

protected:
    [[nodiscard]] QRect localRect() const override
    {
        return isValid() ? bar()->segmentRect(bar()->segments()[_index].key).toAlignedRect() : QRect();
    }

private:
    [[nodiscard]] CommonTabBar *bar() const { return static_cast<CommonTabBar *>(_owner.data()); }

    int _index;
};

class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(CommonTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

    [[nodiscard]] CommonTabBar *bar() const { return static_cast<CommonTabBar *>(widget()); }
    [[nodiscard]] int childCount() const override { return int(bar()->segments().size()); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return _segments.at(index, [&] { return new TabSegmentAccessible(bar(), index); });
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override
    {
        return _segments.indexOf(child);
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i)->rect().contains(x, y))
                return child(i);
        }
        return nullptr;
    }
    [[nodiscard]] QAccessibleInterface *focusChild() const override
    {
        if (!bar()->hasFocus())
            return nullptr;
        const QList<TabSegment> &segments = bar()->segments();
        for (int i = 0; i < segments.size(); ++i) {
            if (segments[i].key == bar()->focusedKey())
                return child(i);
        }
        return nullptr;
    }

private:
    VirtualChildren _segments;
};

// The dimmed area around a modal route: named as the platform names it, and
// pressed (as a tap on it) to close the route.
class BarrierAccessible : public PartAccessible {
public:
    BarrierAccessible(Route *route, QString label, QString hint)
        : PartAccessible(route), _label(std::move(label)), _hint(std::move(hint))
    {
    }

    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::Button; }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return _label;
        if (t == QAccessible::Description)
            return _hint;
        return {};
    }
    [[nodiscard]] QAccessible::State state() const override { return ownerState(); }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    [[nodiscard]] QString localizedActionDescription(const QString &action) const override
    {
        return action == pressAction() && !_hint.isEmpty() ? _hint : QAccessibleActionInterface::localizedActionDescription(action);
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && _owner)
            static_cast<Route *>(_owner.data())->pop();
    }

protected:
    [[nodiscard]] QRect localRect() const override { return _owner ? _owner->rect() : QRect(); }

private:
    QString _label;
    QString _hint;
};

struct BarrierText {
    QString label;
    QString hint;
};

// A route is a scope of its own; a modal one is named, and a route that a
// tap beside it closes has its barrier as first child.
class RouteAccessible : public QAccessibleWidget {
public:
    RouteAccessible(Route *route, QAccessible::Role role, QString name, std::optional<BarrierText> barrier)
        : QAccessibleWidget(route, role), _name(std::move(name)), _barrier(std::move(barrier))
    {
    }

    [[nodiscard]] Route *route() const { return static_cast<Route *>(widget()); }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return _name;
        return QAccessibleWidget::text(t);
    }
    [[nodiscard]] int childCount() const override { return barrierCount() + QAccessibleWidget::childCount(); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override
    {
        if (barrierCount() && index == 0)
            return _parts.at(0, [&] { return new BarrierAccessible(route(), _barrier->label, _barrier->hint); });
        return QAccessibleWidget::child(index - barrierCount());
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (barrierCount() && _parts.indexOf(child) == 0)
            return 0;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + barrierCount();
    }
    // The barrier lies under everything else of the route.
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *c = child(i);
            if (c && c->isValid() && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

private:
    [[nodiscard]] int barrierCount() const { return _barrier && route()->barrierDismissible() ? 1 : 0; }

    QString _name;
    std::optional<BarrierText> _barrier;
    VirtualChildren _parts;
};

// A container that leaves out of the tree the children it does not show.
class ShownChildrenAccessible : public QAccessibleWidget {
public:
    ShownChildrenAccessible(QWidget *widget, std::function<QWidgetList()> shown)
        : QAccessibleWidget(widget), _shown(std::move(shown))
    {
    }

    [[nodiscard]] int childCount() const override { return int(_shown().size()); }
    [[nodiscard]] QAccessibleInterface *child(int index) const override
    {
        const QWidgetList shown = _shown();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(_shown().indexOf(qobject_cast<QWidget *>(child->object())));
    }
    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *w : _shown()) {
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
                iface && iface->rect().contains(x, y))
                return iface;
        }
        return nullptr;
    }

private:
    std::function<QWidgetList()> _shown;
};

// A widget with a fixed role, a name of its own when it is given none, and
// optionally a value told as text.
class NamedAccessible : public QAccessibleWidget {
public:
    NamedAccessible(QWidget *widget, QAccessible::Role role, std::function<QString()> name,
                    std::function<QString()> value = {})
        : QAccessibleWidget(widget, role), _name(std::move(name)), _value(std::move(value))
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty() && _name)
            return _name();
        if (t == QAccessible::Value && _value)
            return _value();
        return QAccessibleWidget::text(t);
    }

private:
    std::function<QString()> _name;
    std::function<QString()> _value;
};

QString numberText(double value)
{
    return QLocale().toString(value, 'g', 4);
}

// The shares of a donut, in order: "25%, 75%".
QString donutValue(const DonutChart *chart)
{
    double total = 0;
    for (const DonutChartData &entry : chart->data())
        total += std::max(0.0, entry.value);
    QStringList parts;
    for (const DonutChartData &entry : chart->data())
        parts.append(QStringLiteral("%1%").arg(total > 0 ? std::lround(std::max(0.0, entry.value) / total * 100) : 0));
    return parts.join(QStringLiteral(", "));
}

// The latest value of a series.
QString lineValue(const LineChart *chart)
{
    return chart->points().isEmpty() ? QString() : numberText(chart->points().constLast().y);
}

QAccessibleInterface *routeInterface(Route *route)
{
    const BarrierText sheetBarrier{kitText(a11y::kScrimLabel), kitText(a11y::kCloseSheetHint)};
    const BarrierText dismissBarrier{kitText(a11y::kDismissLabel), {}};
    if (qobject_cast<ModalSideSheetRoute *>(route) || qobject_cast<ModalBottomSheetRoute *>(route))
        return new RouteAccessible(route, QAccessible::Dialog, kitText(a11y::kDialogLabel), sheetBarrier);
    if (auto *dialogRoute = qobject_cast<DialogRoute *>(route)) {
        CommonDialog *dialog = dialogRoute->dialog();
        return new RouteAccessible(route, QAccessible::Pane, dialog ? dialog->title() : QString(), dismissBarrier);
    }
    if (qobject_cast<CommonPopupRoute *>(route))
        return new RouteAccessible(route, QAccessible::Pane, {}, dismissBarrier);
    return new RouteAccessible(route, QAccessible::Pane, {}, std::nullopt);
}

QAccessibleInterface *buttonInterface(QAbstractButton *button)
{
    if (auto *toggle = qobject_cast<ValueToggle *>(button))
        return new ButtonAccessible(button, QAccessible::CheckBox, [toggle] { return std::optional(toggle->value()); });
    if (auto *radio = qobject_cast<CommonRadio *>(button))
        return new ButtonAccessible(button, QAccessible::RadioButton,
                                    [radio] { return std::optional(radio->isSelected()); });
    if (auto *row = qobject_cast<OptionRow *>(button))
        return new ButtonAccessible(button, QAccessible::RadioButton,
                                    [row] { return std::optional(row->radio()->isSelected()); });
    if (qobject_cast<PopupMenuEntry *>(button))
        return new ButtonAccessible(button, QAccessible::MenuItem);
    if (auto *tile = qobject_cast<ListTile *>(button))
        return new ButtonAccessible(
            button, QAccessible::ListItem, {}, [tile] { return tile->title(); },
            [tile] { return tile->subtitle().value_or(QString()); });
    if (const CommonCard *card = cardOf(button))
        return new ButtonAccessible(button, QAccessible::Button, {}, [card] {
            if (!card->accessibleName().isEmpty())
                return card->accessibleName();
            return card->props().info ? card->props().info->label : QString();
        });
    return new ButtonAccessible(button, QAccessible::Button);
}

QAccessibleInterface *kitFactory(const QString &key, QObject *object)
{
    // Asked once per class up the hierarchy: answer at the object's own class
    // only, and let Qt's interfaces serve what the kit does not know.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto *route = qobject_cast<Route *>(widget))
        return routeInterface(route);
    if (auto *bar = qobject_cast<CommonTabBar *>(widget))
        return new TabBarAccessible(bar);
    if (auto *hideable = qobject_cast<Hideable *>(widget))
        return new ShownChildrenAccessible(hideable, [hideable] {
            const bool shown = hideable->isChildVisible() && !hideable->placeholderSize();
            return shown ? QWidgetList{hideable->child()} : QWidgetList{};
        });
    if (auto *slide = qobject_cast<AnimatedCrossSlide *>(widget))
        return new ShownChildrenAccessible(slide, [slide] { return QWidgetList{slide->topChild()}; });
    if (auto *dialog = qobject_cast<CommonDialog *>(widget))
        return new NamedAccessible(dialog, QAccessible::Dialog, [dialog] { return dialog->title(); });
    if (qobject_cast<CommonPopupMenu *>(widget))
        return new NamedAccessible(widget, QAccessible::PopupMenu, [] { return kitText(a11y::kMenuLabel); });
    if (auto *donut = qobject_cast<DonutChart *>(widget))
        return new NamedAccessible(donut, QAccessible::Chart, {}, [donut] { return donutValue(donut); });
    if (auto *palette = qobject_cast<Palette *>(widget))
        return new NamedAccessible(palette, QAccessible::ColorChooser, {},
                                   [palette] { return palette->state().color(1).name(); });
    if (auto *line = qobject_cast<LineChart *>(widget))
        return new NamedAccessible(line, QAccessible::Chart, {}, [line] { return lineValue(line); });
    // Only the kit's own buttons: a plain Qt button keeps Qt's interface.
    if (auto *button = qobject_cast<QAbstractButton *>(widget);
        button && QLatin1String(button->metaObject()->className()).startsWith(QLatin1String("marigold::")))
        return buttonInterface(button);
    return nullptr;
}

} // namespace

void installKitAccessibility()
{
    // Qt forgets its factories with each application object, and keeps
    // none twice.
    QAccessible::installFactory(&kitFactory);
}

void announceChecked(QObject *control)
{
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void announceChildrenChanged(QWidget *container)
{
    QAccessibleEvent event(container, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace marigold

static void installKitAccessibilityAtStart()
{
    marigold::installKitAccessibility();
}
Q_COREAPP_STARTUP_FUNCTION(installKitAccessibilityAtStart)
