#pragma once

#include "widgets/controls/value_toggle.h"

class QVariantAnimation;

namespace marigold {

// An on/off switch whose thumb slides between its two values.
class CommonSwitch : public ValueToggle {
    Q_OBJECT
public:
    explicit CommonSwitch(bool value = false, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void _onValueSet() override;

private:
    QVariantAnimation *_position; // 0 off, 1 on
};

} // namespace marigold
