/*
 * Works out where the navigation destinations lie and draws them as checkable buttons, in a bar or
 * down a rail. Free functions turn widths and counts into slots, a rail width and a mark
 * rectangle; the container places its buttons by the slots, and each button paints itself around
 * the mark. The selection is decided outside: a press restores the old check and emits an index,
 * and the mark moves once setSelectedIndex is called. Changes to the destinations or the labels
 * place the buttons again before the layout is told of a new size.
 */
#include "widgets/frame/navigation_bar.h"

#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marigold {

namespace {

constexpr double kDestinationIconSize = 24;
constexpr double kBarIndicatorWidth = 64;
constexpr double kRailIndicatorWidth = 56;
constexpr double kIndicatorHeight = 32;
constexpr double kRailSlotHeight = 56;
constexpr double kRailLabelledSlotHeight = 72;
constexpr double kRailTopGap = 8;
constexpr double kLabelGap = 4;
constexpr double kRailLabelPadding = 12;

// The style is looked up for each measurement and paint rather than stored, so the text follows
// the theme in use at that moment.
const TextStyle &labelStyle(NavigationStyle style)
{
    return style == NavigationStyle::bar ? tokens().text.labelMedium : tokens().text.labelLarge;
}

} // namespace

// Splits the width evenly and keeps fractions: 360 across 3 gives slots at 0, 120 and 240.
// Rounding to whole pixels is left to the caller.
QList<QRectF> navigationBarSlots(double width, int count)
{
    QList<QRectF> slots;
    if (count <= 0)
        return slots;
    const double each = width / count;
    for (int i = 0; i < count; ++i)
        slots.append(QRectF(i * each, 0, each, kNavigationBarHeight));
    return slots;
}

// Three labelled slots start at 8, 80 and 152 and end at 224; without labels they start at 8, 64
// and 120 and end at 176. The gap is added once at the top, with none after the last slot.
QList<QRectF> navigationRailSlots(int count, bool labels, double width)
{
    QList<QRectF> slots;
    const double height = labels ? kRailLabelledSlotHeight : kRailSlotHeight;
    for (int i = 0; i < count; ++i)
        slots.append(QRectF(0, kRailTopGap + i * height, width, height));
    return slots;
}

double navigationRailWidth(const QList<double> &labelWidths, bool labels)
{
    double width = kNavigationRailWidth;
    if (labels) {
        // A label 70.2 wide needs 94.2 with its padding, so the rail becomes 95. Labels up to 56
        // wide fit the default 80.
        for (const double label : labelWidths)
            width = std::max(width, std::ceil(label + 2 * kRailLabelPadding));
    }
    return width;
}

// In a labelled bar slot the mark runs from 12 to 44 below the slot's top, in a labelled rail slot
// from 4 to 36. Without labels a 56 high rail slot has its centre at 28, so the mark starts at 12.
QRectF navigationIndicatorRect(const QRectF &slot, bool rail, bool labels)
{
    const double width = rail ? kRailIndicatorWidth : kBarIndicatorWidth;
    // The bar's label sits under the mark; a rail without labels centres it.
    const double top = !labels ? slot.center().y() - kIndicatorHeight / 2 : slot.top() + (rail ? 4 : 12);
    return QRectF(slot.center().x() - width / 2, top, width, kIndicatorHeight);
}

NavigationDestinationButton::NavigationDestinationButton(NavigationDestination destination, NavigationStyle style,
                                                         QWidget *parent)
    : QAbstractButton(parent), _style(style), _layer(new StateLayer(this))
{
    setUpPressable(this);
    setCheckable(true);
    // The container sets the check of each button itself. In an exclusive group Qt refuses to
    // uncheck the checked button, which would block that.
    setAutoExclusive(false);
    setDestination(std::move(destination));
}

// The tooltip carries the name only on a rail that hides its labels, where the name is not drawn.
void NavigationDestinationButton::setDestination(NavigationDestination destination)
{
    _destination = std::move(destination);
    setAccessibleName(_destination.label);
    setToolTip(_style == NavigationStyle::rail && !_labelVisible ? _destination.label : QString());
    update();
}

void NavigationDestinationButton::setLabelVisible(bool visible)
{
    _labelVisible = visible;
    // The tooltip depends on the visibility as well as on the label, so it is worked out again
    // here.
    setToolTip(_style == NavigationStyle::rail && !_labelVisible ? _destination.label : QString());
    update();
}

QString NavigationDestinationButton::shownLabel() const
{
    if (!_labelVisible)
        return {};
    // The 8 taken off the width is the 4 on either side of the text box in paintEvent, so the two
    // must change together. A button narrower than 8 gets a width of zero, not a negative one.
    const QFontMetricsF metrics(labelStyle(_style).font);
    return metrics.elidedText(_destination.label, Qt::ElideRight, std::max(0, width() - 8));
}

void NavigationDestinationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const bool rail = _style == NavigationStyle::rail;
    const QRectF slot = rect();
    const QRectF mark = navigationIndicatorRect(slot, rail, _labelVisible);
    QPainterPath shape;
    shape.addRoundedRect(mark, kIndicatorHeight / 2, kIndicatorHeight / 2);
    if (isChecked())
        painter.fillPath(shape, c.secondaryContainer);
    const QColor iconColor = isChecked() ? c.onSecondaryContainer : c.onSurfaceVariant;
    // Painted after the checked fill and before the icon, so the icon stays on top of both.
    _layer->paint(painter, shape, iconColor);
    paintIcon(painter,
              QRectF(mark.center().x() - kDestinationIconSize / 2, mark.center().y() - kDestinationIconSize / 2, kDestinationIconSize, kDestinationIconSize),
              _destination.icon, iconColor);
    if (!_labelVisible)
        return;
    const TextStyle &style = labelStyle(_style);
    painter.setFont(style.font);
    // On the rail the label keeps one colour whether checked or not; in the bar only the checked
    // label gets the stronger one.
    painter.setPen(rail || isChecked() ? c.onSurface : c.onSurfaceVariant);
    // A font taller than the style's line height would otherwise be given a box too low for it.
    const double lineHeight = std::max(style.lineHeight, QFontMetricsF(style.font).height());
    painter.drawText(QRectF(4, mark.bottom() + kLabelGap, width() - 8, lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                     shownLabel());
}

NavigationDestinations::NavigationDestinations(NavigationStyle style, QWidget *parent)
    : QWidget(parent), _style(style)
{
    if (style == NavigationStyle::bar)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

// Buttons are reused by position and only added or removed at the end, so the index each click
// handler captured stays right.
void NavigationDestinations::setDestinations(const QList<NavigationDestination> &destinations)
{
    while (_buttons.size() > destinations.size())
        delete _buttons.takeLast();
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        if (i < _buttons.size()) {
            _buttons[i]->setDestination(destinations[i]);
            continue;
        }
        auto *button = new NavigationDestinationButton(destinations[i], _style, this);
        button->setLabelVisible(_style == NavigationStyle::bar || _labels);
        const int index = int(i);
        // Qt has already toggled the button when clicked arrives, so the check is put back from
        // _selected. A press on the current choice leaves it checked and still emits its index.
        connect(button, &QAbstractButton::clicked, this, [this, button, index] {
            // The owner decides; until it does the old choice stays marked.
            button->setChecked(index == _selected);
            Q_EMIT destinationSelected(index);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        _buttons.append(button);
    }
    // New buttons start unchecked, so the stored index is applied again to the whole list.
    setSelectedIndex(_selected);
    _place();
    updateGeometry();
}

// The index is stored as given and no signal is sent; one without a button, such as -1, leaves all
// buttons unchecked.
void NavigationDestinations::setSelectedIndex(int index)
{
    _selected = index;
    for (qsizetype i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setChecked(i == index);
}

void NavigationDestinations::setLabelsVisible(bool visible)
{
    if (_style == NavigationStyle::bar || visible == _labels)
        return;
    _labels = visible;
    for (NavigationDestinationButton *button : std::as_const(_buttons))
        button->setLabelVisible(visible);
    _place();
    updateGeometry();
}

QSize NavigationDestinations::sizeHint() const
{
    if (_style == NavigationStyle::bar)
        return {int(_buttons.size()) * 80, int(kNavigationBarHeight)};
    // Only the bottom edge of the last slot is used, so the width passed here does not affect the
    // result.
    const QList<QRectF> slots = navigationRailSlots(int(_buttons.size()), _labels, kNavigationRailWidth);
    return {int(_railWidth()), int(std::ceil(slots.isEmpty() ? 0 : slots.last().bottom()))};
}

QSize NavigationDestinations::minimumSizeHint() const
{
    // The bar may shrink below its hint, since its labels are cut to the slot width.
    return _style == NavigationStyle::bar ? QSize(0, int(kNavigationBarHeight)) : sizeHint();
}

// Measures the full labels, not the shown ones: a cut label would keep the rail as narrow as the
// cut made it.
double NavigationDestinations::_railWidth() const
{
    const QFontMetricsF metrics(labelStyle(NavigationStyle::rail).font);
    QList<double> widths;
    for (const NavigationDestinationButton *button : _buttons)
        widths.append(metrics.horizontalAdvance(button->destination().label));
    return navigationRailWidth(widths, _labels);
}

void NavigationDestinations::resizeEvent(QResizeEvent *)
{
    _place();
}

void NavigationDestinations::paintEvent(QPaintEvent *)
{
    if (_style != NavigationStyle::bar)
        return; // the rail lies on its owner's background
    QPainter painter(this);
    painter.fillRect(rect(), tokens().colors.surfaceContainer);
}

void NavigationDestinations::_place()
{
    const int count = int(_buttons.size());
    const QList<QRectF> slots = _style == NavigationStyle::bar ? navigationBarSlots(width(), count)
                                                               : navigationRailSlots(count, _labels, width());
    // Each slot grows outward to whole pixels, so neighbours may share a column: a width of 100
    // with 3 buttons gives 0 to 34 and 33 to 67.
    for (int i = 0; i < count; ++i)
        _buttons[i]->setGeometry(slots[i].toAlignedRect());
}

} // namespace marigold
