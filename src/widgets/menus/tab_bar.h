#pragma once

// A sliding segmented control: equal segments under a rounded thumb that
// marks the chosen one. A tap reports the segment's key; pressing the chosen
// segment and dragging sideways carries the thumb along and reports the
// segment under it on release. The thumb moves, shrinks and grows on a
// critically damped spring. The caller owns the chosen key: the control
// reports and waits to be given the new value. From the keyboard, the arrows,
// Home and End move a focus ring over the segments (the disabled ones are
// passed over) and Space or Enter reports the segment under it.

#include "widgets/menus/tab_bar_geometry.h"

#include <QColor>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace marigold {

class AnimationController;
class FocusRing;

struct TabSegment {
    QVariant key{};
    QString label{};
};

struct CommonTabBarProps {
    // The segments in order.
    QList<TabSegment> children{};
    QList<QVariant> disabledChildren{};
    // The chosen key; none (or a value that is no key) shows no thumb.
    QVariant groupValue{};
    std::function<void(const QVariant &)> onValueChanged{};
    // The theme's surface colour when absent.
    std::optional<QColor> thumbColor{};
};

class CommonTabBar : public QWidget {
    Q_OBJECT
public:
    explicit CommonTabBar(CommonTabBarProps props, QWidget *parent = nullptr);
    ~CommonTabBar() override;

    // The caller's new choice: the thumb springs over to it, unless a thumb
    // drag is going on.
    void setGroupValue(const QVariant &value);
    [[nodiscard]] const QVariant &groupValue() const { return _props.groupValue; }

    // The key the thumb is on, and the key under a pressing pointer.
    [[nodiscard]] const QVariant &highlightedKey() const { return _highlighted; }
    [[nodiscard]] const QVariant &pressedKey() const { return _pressed; }
    // The key at a local x, mirrored with right-to-left text.
    [[nodiscard]] QVariant segmentForXPosition(double x) const;
    // Where the thumb was last drawn; empty when none is.
    [[nodiscard]] QRectF thumbRect() const { return _lastThumb.value_or(QRectF()); }
    [[nodiscard]] double thumbScale() const;
    // The segment the keyboard is on while the control has the focus.
    [[nodiscard]] const QVariant &focusedKey() const { return _focused; }
    [[nodiscard]] const FocusRing &focusRing() const { return *_ring; }
    [[nodiscard]] SegmentedLayout currentLayout() const;

    // For assistive technology: the segments, where each is drawn, and a
    // press that chooses an enabled one.
    [[nodiscard]] const QList<TabSegment> &segments() const { return _props.children; }
    [[nodiscard]] bool isSegmentEnabled(const QVariant &key) const { return !_isDisabled(key); }
    [[nodiscard]] QRectF segmentRect(const QVariant &key) const;
    void pressSegment(const QVariant &key);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct SegmentMotion;

    [[nodiscard]] bool _isThumbDragging() const;
    [[nodiscard]] bool _isDisabled(const QVariant &key) const;
    [[nodiscard]] int _indexOf(const QVariant &key) const;
    // The index as drawn from the left.
    [[nodiscard]] int _drawnIndex(int keyIndex) const;
    [[nodiscard]] QList<QSizeF> _labelSizes() const;
    [[nodiscard]] std::optional<QRectF> _thumbFor(const SegmentedLayout &layout);

    void _onDown(double x);
    void _onUpdate(QPointF local);
    void _onEnd();
    void _onCancel();
    void _onTapUp(double x);
    void _onHighlightChangedByGesture(const QVariant &key);
    void _onPressedChangedByGesture(const QVariant &key);
    void _playThumbScaleAnimation(bool expand);
    void _report(const QVariant &key);
    void _refreshSegments();
    // Tells assistive technology about a segment's new state.
    void _announce(const QVariant &key, bool focus);
    // The first enabled segment from index `from` on in the direction of
    // `step`, wrapping around; from -1 forwards it is the first enabled one.
    [[nodiscard]] QVariant _enabledNeighbour(int from, int step) const;

    CommonTabBarProps _props;
    QVariant _highlighted;
    QVariant _pressed;
    QVariant _focused;
    FocusRing *_ring;
    std::optional<bool> _startedOnHighlighted;
    bool _startedOnDisabled = false;

    // The gesture: a press becomes a drag once it moves past the slop.
    bool _down = false;
    bool _dragging = false;
    QPointF _downAt;

    AnimationController *_thumbController;
    AnimationController *_thumbScaleController;
    double _scaleFrom = 1.0;
    double _scaleTo = 0.95;
    struct ThumbTween {
        QRectF begin;
        QRectF end;
        double from = 0; // controller value where it started
    };
    std::optional<ThumbTween> _tween;
    std::optional<QRectF> _lastThumb;
    QList<std::shared_ptr<SegmentMotion>> _segments;
};

} // namespace marigold
