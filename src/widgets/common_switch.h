#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace marigold {

class StateLayer;

// An on/off switch. It shows the value it is given and, when toggled, asks
// for the other one; its owner decides and sets the value back.
class CommonSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonSwitch(bool value = false, QWidget *parent = nullptr);

    [[nodiscard]] bool value() const { return _value; }
    void setValue(bool value);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _value;
    QVariantAnimation *_position; // 0 off, 1 on
    StateLayer *_layer;
};

} // namespace marigold
