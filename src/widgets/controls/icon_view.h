#pragma once

#include "widgets/paint/icons.h"
#include "widgets/theme/theme.h"

#include <QWidget>

namespace marigold {

// A bare icon, in the theme's muted content colour unless another role of the
// scheme is named: the leading mark of a setting row, the trailing arrow of a link.
class CommonIconView : public QWidget {
    Q_OBJECT
public:
    explicit CommonIconView(CommonIcon icon, double extent = 24,
                            QColor SchemeColors::*color = &SchemeColors::onSurfaceVariant, QWidget *parent = nullptr);

    [[nodiscard]] CommonIcon icon() const { return _icon; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CommonIcon _icon;
    double _extent;
    QColor SchemeColors::*_color;
};

} // namespace marigold
