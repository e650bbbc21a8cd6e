/*
 * Adds only a size and the painting of a round box to ValueToggle, which supplies the value.
 */
#pragma once

#include "widgets/controls/value_toggle.h"

namespace marigold {

// A round check box.
class CommonCheckBox : public ValueToggle {
    Q_OBJECT
public:
    explicit CommonCheckBox(bool value = false, QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace marigold
