#pragma once

#include "widgets/paint/icons.h"

#include <QAbstractButton>

#include <optional>

namespace marigold {

class StateLayer;

enum class ButtonStyle { text, filled, tonal, outlined };

// A pill-shaped button with a label and an optional leading icon.
class CommonButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonButton(const QString &text, ButtonStyle style = ButtonStyle::text, QWidget *parent = nullptr);

    void setLeadingIcon(std::optional<CommonIcon> icon);
    [[nodiscard]] ButtonStyle buttonStyle() const { return _style; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ButtonStyle _style;
    std::optional<CommonIcon> _icon;
    StateLayer *_layer;
};

} // namespace marigold
