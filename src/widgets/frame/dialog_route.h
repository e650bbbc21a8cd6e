#pragma once

#include "widgets/frame/route.h"

namespace marigold {

class CommonDialog;

struct DialogRouteOptions {
    // A tap outside the dialog, or Escape, closes it without a value.
    bool dismissible = true;
    // The page behind is blurred.
    bool filter = true;
};

// A dialog over the page: a dimmed (and blurred) barrier, the dialog fading
// and growing in over 150 ms and fading out over 75 ms.
class DialogRoute : public Route {
    Q_OBJECT
public:
    DialogRoute(CommonDialog *dialog, DialogRouteOptions options);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] std::chrono::milliseconds reverseTransitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return _options.dismissible; }
    [[nodiscard]] bool blursBackdrop() const override { return _options.filter; }
    [[nodiscard]] CommonDialog *dialog() const;

protected:
    void layoutContent() override;
    void paintBackdrop(QPainter &painter) override;
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;

private:
    DialogRouteOptions _options;
};

// Shows the dialog on the navigator of `context`; completes with the value
// it closes with, or none when dismissed.
QCoro::Task<RouteResult> showDialogRoute(QWidget *context, CommonDialog *dialog, DialogRouteOptions options = {});

} // namespace marigold
