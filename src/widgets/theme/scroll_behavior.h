#pragma once

#include "models/enums.h"

#include <QScrollBar>

#include <optional>

class QAbstractScrollArea;

namespace marigold {

// The application's scroll bar: a thin rounded thumb in the theme's colours,
// draggable, shown when the content is longer than the view.
class CommonScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CommonScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    // Where the thumb is drawn for the bar's current range and size.
    [[nodiscard]] QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    [[nodiscard]] double _valueAt(double position) const;

    bool _hovered = false;
    std::optional<double> _dragOffset; // from the thumb's start to the pointer
};

// The thumb of a bar `length` long for a range and a page: its start and its
// length along the bar. Pure geometry, shared by painting and dragging.
struct ThumbSpan {
    double start = 0;
    double length = 0;
    bool operator==(const ThumbSpan &) const = default;
};
[[nodiscard]] ThumbSpan thumbSpan(double length, int minimum, int maximum, int pageStep, int value);

// Scroll bars: only vertical scrolling on a desktop platform gets one.
[[nodiscard]] bool showsScrollBar(Qt::Orientation orientation, SupportPlatform platform);

// The application-wide scroll behaviour: content follows a drag by mouse,
// trackpad, touch or pen as well as the wheel; on the desktop vertical
// scrolling gets a `CommonScrollBar`, horizontal scrolling none.
struct BaseScrollBehavior {
    static void apply(QAbstractScrollArea *area, SupportPlatform platform = currentPlatform());
};

// The same, never with a scroll bar (the side navigation).
struct HiddenBarScrollBehavior {
    static void apply(QAbstractScrollArea *area);
};

} // namespace marigold
