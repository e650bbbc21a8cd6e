#pragma once

// The two ways to move between the top-level destinations of the window: a
// bar along the bottom (narrow windows) and a rail down the side (wider ones).

#include "widgets/paint/icons.h"

#include <QAbstractButton>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace marigold {

class StateLayer;

struct NavigationDestination {
    CommonIcon icon = CommonIcon::dashboard;
    QString label;
};

inline constexpr double kNavigationBarHeight = 80;
inline constexpr double kNavigationRailWidth = 80;

// Where each destination's slot lies: side by side across the bar, or one
// below the other down the rail (taller when the rail shows its labels).
[[nodiscard]] QList<QRectF> navigationBarSlots(double width, int count);
[[nodiscard]] QList<QRectF> navigationRailSlots(int count, bool labels, double width);
// The rail is 80 wide, or as wide as its widest label needs while it shows them.
[[nodiscard]] double navigationRailWidth(const QList<double> &labelWidths, bool labels);
// The selection mark behind the icon, inside a slot.
[[nodiscard]] QRectF navigationIndicatorRect(const QRectF &slot, bool rail, bool labels);

enum class NavigationStyle { bar, rail };

// One destination: the icon in its mark and the label under it. Checked
// while it is the selected one.
class NavigationDestinationButton : public QAbstractButton {
    Q_OBJECT
public:
    NavigationDestinationButton(NavigationDestination destination, NavigationStyle style, QWidget *parent = nullptr);

    void setDestination(NavigationDestination destination);
    [[nodiscard]] const NavigationDestination &destination() const { return _destination; }
    void setLabelVisible(bool visible);
    [[nodiscard]] bool labelVisible() const { return _labelVisible; }
    // The label as drawn: cut with an ellipsis where it does not fit.
    [[nodiscard]] QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NavigationDestination _destination;
    NavigationStyle _style;
    bool _labelVisible = true;
    StateLayer *_layer;
};

// The destinations in a row (bar) or a column (rail); exactly one is
// selected. A press asks for a destination; the owner decides and sets the
// selected index.
class NavigationDestinations : public QWidget {
    Q_OBJECT
public:
    explicit NavigationDestinations(NavigationStyle style, QWidget *parent = nullptr);

    void setDestinations(const QList<NavigationDestination> &destinations);
    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return _selected; }
    // Rail only: labels under every icon or under none.
    void setLabelsVisible(bool visible);
    [[nodiscard]] bool labelsVisible() const { return _labels; }
    [[nodiscard]] const QList<NavigationDestinationButton *> &buttons() const { return _buttons; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _place();
    [[nodiscard]] double _railWidth() const;

    NavigationStyle _style;
    QList<NavigationDestinationButton *> _buttons;
    int _selected = 0;
    bool _labels = true;
};

} // namespace marigold
