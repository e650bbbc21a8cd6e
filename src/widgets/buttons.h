#pragma once

#include "widgets/icons.h"

#include <QAbstractButton>

#include <optional>

class QPainterPath;
class QVariantAnimation;

namespace marigold {

// The tint a control shows while hovered, pressed or focused from the
// keyboard, faded in and out. Its owner paints it over its container.
class StateLayer : public QObject {
    Q_OBJECT
public:
    explicit StateLayer(QWidget *owner);

    [[nodiscard]] double opacity() const;
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _retarget();

    QWidget *_owner;
    QVariantAnimation *_animation;
    bool _hovered = false;
    bool _pressed = false;
    bool _focused = false;
};

enum class ButtonStyle { text, filled, tonal, outlined };

// A pill-shaped button with a label and an optional leading icon.
class CommonButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonButton(const QString &text, ButtonStyle style = ButtonStyle::text, QWidget *parent = nullptr);

    void setLeadingIcon(std::optional<CommonIcon> icon);
    [[nodiscard]] ButtonStyle style() const { return _style; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ButtonStyle _style;
    std::optional<CommonIcon> _icon;
    StateLayer *_layer;
};

enum class IconButtonStyle { standard, filled, filledTonal };

// A round button holding one icon.
class CommonIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonIconButton(CommonIcon icon, IconButtonStyle style = IconButtonStyle::standard,
                              QWidget *parent = nullptr);

    [[nodiscard]] CommonIcon commonIcon() const { return _icon; }
    [[nodiscard]] IconButtonStyle style() const { return _style; }
    // The icon's size in place of the theme's.
    void setIconSize(double size);
    [[nodiscard]] QSize sizeHint() const override;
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
