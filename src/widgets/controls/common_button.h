#pragma once

#include "widgets/paint/icons.h"

#include <QAbstractButton>

#include <optional>

namespace marigold {

class CommonCircleLoading;
class StateLayer;

enum class ButtonStyle { text, filled, tonal, outlined };

// A pill-shaped button with a label and an optional leading icon.
class CommonButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonButton(const QString &text, ButtonStyle style = ButtonStyle::text, QWidget *parent = nullptr);

    void setLeadingIcon(std::optional<CommonIcon> icon);
    // A small spinner in the leading icon's place, or in the text's when
    // there is no icon (the button keeps its size).
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] ButtonStyle buttonStyle() const { return _style; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QRectF _iconBox(const QRectF &textBox) const;
    void _placeSpinner();

    ButtonStyle _style;
    std::optional<CommonIcon> _icon;
    StateLayer *_layer;
    CommonCircleLoading *_spinner = nullptr;
};

} // namespace marigold
