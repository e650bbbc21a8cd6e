#pragma once

#include <QWidget>

#include <optional>

namespace marigold {

class AnimationController;

// The indicator's side: the given size, else the smaller of the finite
// bounds, else 32.
[[nodiscard]] double circleLoadingExtent(std::optional<double> size, std::optional<double> maxWidth,
                                         std::optional<double> maxHeight);

// The star's point count at a value of its back-and-forth animation: 3 to 9
// through ease-in-out.
[[nodiscard]] double circleLoadingPoints(double t);

// A rounded star in the primary colour that turns once every 3 s while its
// points grow from 3 to 9 and back every second. Without a size it is as
// wide as it is given, and as high as wide.
class CommonCircleLoading : public QWidget {
    Q_OBJECT
public:
    explicit CommonCircleLoading(std::optional<double> size = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] double extent() const;
    [[nodiscard]] double turns() const;
    [[nodiscard]] double points() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return !_size; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> _size;
    AnimationController *_rotation;
    AnimationController *_points;
};

} // namespace marigold
