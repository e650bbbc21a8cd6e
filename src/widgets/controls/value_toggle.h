#pragma once

#include <QAbstractButton>

namespace marigold {

class StateLayer;

// A two-state control that shows the value it is given and, when toggled,
// asks for the other one; its owner decides and sets the value back.
class ValueToggle : public QAbstractButton {
    Q_OBJECT
public:
    [[nodiscard]] bool value() const { return _value; }
    void setValue(bool value);

    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void changed(bool value);

protected:
    ValueToggle(bool value, QWidget *parent);

    // Called after the value changed, before the repaint.
    virtual void _onValueSet() {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    [[nodiscard]] StateLayer *_stateLayer() const { return _layer; }

private:
    bool _value;
    StateLayer *_layer;
};

} // namespace marigold
