#pragma once

#include <QWidget>

class QVariantAnimation;

namespace marigold {

// A check mark in a circle of the inverse primary colour; colour changes
// fade over 200 ms.
class SelectIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 4;

    explicit SelectIcon(QWidget *parent = nullptr);

    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_fill;
};

} // namespace marigold
