#pragma once

#include <QColor>
#include <QWidget>

namespace marigold {

// The grey, lightened form of a colour while masked: each channel becomes
// the luminance plus 30; alpha stays.
[[nodiscard]] QRgb disabledMaskPixel(QRgb pixel);

// Greys its child out while disabled, without blocking its input (an
// ActivateBox does that). The child stays the same widget either way.
class DisabledMask : public QWidget {
    Q_OBJECT
public:
    explicit DisabledMask(QWidget *child, bool disabled = false, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] bool isMasked() const { return _disabled; }
    void setMasked(bool disabled);

private:
    QWidget *_child;
    bool _disabled = false;
};

} // namespace marigold
