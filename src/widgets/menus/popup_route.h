#pragma once

#include "widgets/frame/route.h"

#include <QPointer>

namespace marigold {

class CommonPopupBox;

// The popup over the page: the page below stays, a tap beside the popup
// closes it. The popup grows out of its top-right corner with a slight
// overshoot over 250 ms each way, and is kept inside the route.
class CommonPopupRoute : public Route {
    Q_OBJECT
public:
    CommonPopupRoute(QWidget *popup, CommonPopupBox *box);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return true; }
    [[nodiscard]] QString barrierLabel() const { return _barrierLabel; }

protected:
    void layoutContent() override;
    // The popup's shadow; a tap beside it closes it, nothing dims the page.
    void paintBackdrop(QPainter &painter) override;
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;

private:
    QPointer<CommonPopupBox> _box;
    QString _barrierLabel;
};

} // namespace marigold
