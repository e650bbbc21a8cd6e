#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace marigold {

class AnimationController;

// A downward chevron that turns half a turn (200 ms) to point up while
// expanded. Made expanded, it points up at once.
class CommonExpandIcon : public QWidget {
    Q_OBJECT
public:
    explicit CommonExpandIcon(bool expanded = false, QWidget *parent = nullptr);

    [[nodiscard]] bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    // 0: pointing down, 0.5: pointing up.
    [[nodiscard]] double turns() const;
    [[nodiscard]] bool isAnimating() const;
    // The chevron's colour; onSurfaceVariant when unset.
    void setColor(std::optional<QColor> color);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _expanded;
    AnimationController *_controller;
    std::optional<QColor> _color;
};

} // namespace marigold
