#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace marigold {

// Holds a child that can stand aside without going away: in place of it an
// empty box of a given size, or the child itself kept in place (its size,
// state and animations) but neither drawn nor reachable by pointer or focus.
class Hideable : public QWidget {
    Q_OBJECT
public:
    explicit Hideable(QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] std::optional<QSize> placeholderSize() const { return _placeholder; }
    void setPlaceholderSize(std::optional<QSize> size);
    [[nodiscard]] bool isChildVisible() const { return _childVisible; }
    void setChildVisible(bool visible);

    // A picture of the child as it looks when shown, whatever it shows now.
    [[nodiscard]] QPixmap grabChild() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply();

    QWidget *_child;
    std::optional<QSize> _placeholder;
    bool _childVisible = true;
};

} // namespace marigold
