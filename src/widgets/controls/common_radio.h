#pragma once

#include <QAbstractButton>

namespace marigold {

class StateLayer;

// A round radio mark; a tap reports it, the owner decides what it means.
class CommonRadio : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kSize = 40;

    explicit CommonRadio(bool selected, QWidget *parent = nullptr);
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
    StateLayer *_layer;
};

} // namespace marigold
