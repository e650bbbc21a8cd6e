/*
 * Declares a button that shows one icon in one of three container styles. The icon can be swapped
 * later through its setter, while the style is given at construction and has no setter.
 */
#pragma once

#include "widgets/paint/icons.h"

#include <QAbstractButton>

#include <optional>

namespace marigold {

class StateLayer;

enum class IconButtonStyle { standard, filled, filledTonal };

// A round button holding one icon.
class CommonIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonIconButton(CommonIcon icon, IconButtonStyle style = IconButtonStyle::standard,
                              QWidget *parent = nullptr);

    [[nodiscard]] CommonIcon commonIcon() const { return _icon; }
    void setCommonIcon(CommonIcon icon);
    [[nodiscard]] IconButtonStyle iconButtonStyle() const { return _style; }
    // The icon's size in place of the theme's.
    void setIconExtent(double size);
    [[nodiscard]] QSize sizeHint() const override;
    // The minimum equals the hint, so a layout does not squeeze the button below its preferred
    // size.
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CommonIcon _icon;
    IconButtonStyle _style;
    std::optional<double> _iconSize;
    StateLayer *_layer;
};

} // namespace marigold
