#pragma once

#include <QWidget>

namespace marigold {

// The top of the group within the free height: 37.5 % of it from the top.
[[nodiscard]] double nullStatusTop(double freeHeight);

// An illustration over a bold label, a little above the middle.
class NullStatus : public QWidget {
    Q_OBJECT
public:
    NullStatus(const QString &label, QWidget *illustration, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *illustration() const { return _illustration; }
    [[nodiscard]] QRect groupRect() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    [[nodiscard]] QSize _groupSize() const;

    QWidget *_illustration;
    QWidget *_label;
};

} // namespace marigold
