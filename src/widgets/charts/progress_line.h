#pragma once

#include <QWidget>

class QVariantAnimation;

namespace marigold {

// Where the two moving segments of an indeterminate line are at a point of
// its 1.8 s cycle (0..1), as fractions of the line's width.
struct ProgressSegments {
    double firstStart = 0;
    double firstEnd = 0;
    double secondStart = 0;
    double secondEnd = 0;
};
[[nodiscard]] ProgressSegments indeterminateSegments(double cycle);

// A thin indeterminate progress line. It runs only while shown; with the
// animation factor at 0 it stands still.
class LinearProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressLine(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool isRunning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *_cycle;
};

} // namespace marigold
