#pragma once

// Wrappers that animate the change of their one child: the outgoing child
// plays its transition out while the new one plays it in, stacked.

#include "widgets/effects/paint_transform.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>

class QEasingCurve;

namespace marigold {

class AnimationController;
class CurvedProgress;

// A child's frame at a value of its transition (0: gone, 1: in place).
[[nodiscard]] PaintFrame fadeFrame(double value);
[[nodiscard]] PaintFrame fadeScaleFrame(double value);
[[nodiscard]] PaintFrame fadeRotationScaleFrame(double value);
// Fade-through: the incoming child (its own progress `in`) fades in late while
// it grows slightly; the outgoing one (progress `out` of its leaving) fades
// out early, so the two are never both clearly seen.
[[nodiscard]] PaintFrame fadeThroughFrame(double in, double out);

// The base of the switchers. The switcher owns its children: a child that
// has played out is deleted. A child counts as new when its class or its key
// differs from the current one's; a new child with the current kind and key
// replaces the old one at once, without animation. A new child whose key
// matches a child still playing out takes that child's place and runs back
// in from where it is.
class AnimatedSwitcher : public QWidget {
    Q_OBJECT
public:
    ~AnimatedSwitcher() override;

    void setChild(QWidget *child, const QVariant &key = {});
    [[nodiscard]] QWidget *child() const;
    // Every child shown, the current one last.
    [[nodiscard]] QList<QWidget *> presentChildren() const;
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] Qt::Alignment alignment() const { return _alignment; }
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // How the outgoing child leaves: by running its own transition backwards
    // (`reverse`), or by running a second, leaving transition forwards.
    enum class OutMode { reverse, secondary };
    struct Style {
        std::function<std::chrono::milliseconds()> duration;
        const QEasingCurve *curveIn;
        const QEasingCurve *curveOut;
        OutMode outMode = OutMode::reverse;
        // The frame from the (curved) value in and the value out.
        std::function<PaintFrame(double in, double out)> frame;
    };
    AnimatedSwitcher(Style style, Qt::Alignment alignment, QWidget *parent);

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;

    Entry *_makeEntry(QWidget *child, const QVariant &key);
    void _apply(Entry &entry);
    void _leave(Entry &entry);
    void _remove(Entry *entry);
    void _layout();

    Style _style;
    Qt::Alignment _alignment;
    QList<Entry *> _entries; // the current one last
};

// Cross-fades its child (300 ms, ease-out in, ease-in out), centred by default.
class FadeBox : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeBox(QWidget *child = nullptr, Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);
};

// Fades and scales from 0.4 (300 ms, ease-in-back in, ease-out-back out).
class FadeScaleBox : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeScaleBox(QWidget *child = nullptr, Qt::Alignment alignment = Qt::AlignCenter,
                          QWidget *parent = nullptr);
};

// The new child turns in from -72 degrees while it fades and grows from
// nothing (300 ms, ease-out-back in, ease-in-back out), centred by default.
class FadeRotationScaleBox : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeRotationScaleBox(QWidget *child = nullptr, Qt::Alignment alignment = Qt::AlignCenter,
                                  QWidget *parent = nullptr);
};

// The fade-through pattern (300 ms): the old child fades out, then the new
// one fades in while growing slightly. Centre-left by default.
class FadeThroughBox : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeThroughBox(QWidget *child = nullptr, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                            QWidget *parent = nullptr);
};

} // namespace marigold
