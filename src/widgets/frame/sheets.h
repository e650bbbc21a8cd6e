#pragma once

// Secondary content of a page, in a form that follows the window: a bottom
// sheet in the mobile view, a side sheet from the right edge in the wider
// views, or a full page when asked.

#include "widgets/frame/route.h"

#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

namespace marigold {

enum class SheetType { page, sideSheet, bottomSheet };

// Tells the content below it in which form it is shown. The form of a sheet
// does not change while it is shown.
class SheetProvider : public QWidget {
    Q_OBJECT
public:
    SheetProvider(SheetType type, QWidget *child, QWidget *parent = nullptr);

    [[nodiscard]] SheetType type() const { return _type; }
    // The nearest provider's form above the widget; none without a provider.
    [[nodiscard]] static std::optional<SheetType> of(const QWidget *widget);

private:
    SheetType _type;
};

// Makes a sheet's content; it gets the widget that opened the sheet.
using SheetBuilder = std::function<QWidget *(QWidget *context)>;

struct SheetProps {
    // A bottom sheet may then take the whole height instead of 9/16 of it.
    bool isScrollControlled = false;
};

struct ExtendProps {
    // The side sheet's width limit; 360 when absent.
    std::optional<double> maxWidth;
    // Blurs the page behind a side sheet.
    bool blur = false;
    // A full page even in the wider views.
    bool forcePage = false;
};

inline constexpr double kSideSheetMaxWidth = 360;
inline constexpr double kBottomSheetMaxWidth = 640;

// The panel of a side sheet: against the right edge at progress 1, just
// beyond it at 0; as high as the area.
[[nodiscard]] QRectF sideSheetRect(QSizeF area, double maxWidth, double progress);
// A bottom sheet: centred, at most 640 wide, as high as its content but at
// most 9/16 of the area (or the whole area when scroll-controlled); it rises
// from below the bottom edge with the progress.
[[nodiscard]] QRectF bottomSheetRect(QSizeF area, double contentHeight, bool isScrollControlled, double progress);

// The share of a bottom sheet shown at its route's progress. The opening
// curve runs while nothing held the sheet; after a drag let go at
// `releasedAt` the sheet goes on from where the pointer left it: straight
// below that point, along the rest of the curve above it.
[[nodiscard]] double bottomSheetShown(double progress, std::optional<double> releasedAt);

// One pointer position of a drag, with its time.
struct DragSample {
    qint64 ms = 0;
    double y = 0;
};
// The pointer's speed along y in px/s over the last 100 ms of the samples
// (oldest first); 0 with fewer than two samples in that time.
[[nodiscard]] double dragVelocity(const QList<DragSample> &samples);
// Whether a bottom sheet let go at a shown share and a pointer speed (px/s,
// downwards positive) closes: a fling down closes it and a fling up keeps it
// whatever is shown; slower, it closes when less than half of it shows.
[[nodiscard]] bool bottomSheetReleaseCloses(double shown, double velocity);

// A side sheet's route: the page below stays visible behind a dimmed
// barrier (and a blur when asked); 300 ms in, 200 ms out.
class ModalSideSheetRoute : public Route {
    Q_OBJECT
public:
    ModalSideSheetRoute(QWidget *content, double maxWidth, bool blur);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] std::chrono::milliseconds reverseTransitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return true; }
    [[nodiscard]] bool blursBackdrop() const override { return _blur; }
    [[nodiscard]] double maxWidth() const { return _maxWidth; }

protected:
    void layoutContent() override;
    void paintBackdrop(QPainter &painter) override;

private:
    double _maxWidth;
    bool _blur;
};

// A bottom sheet's route: dimmed barrier, closed by a tap on it, by dragging
// or flinging the sheet down, or by a pop. A dragged sheet follows the pointer.
class ModalBottomSheetRoute : public Route {
    Q_OBJECT
public:
    ModalBottomSheetRoute(QWidget *content, bool isScrollControlled);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] std::chrono::milliseconds reverseTransitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return true; }

protected:
    void layoutContent() override;
    void paintBackdrop(QPainter &painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] double _shown() const { return bottomSheetShown(progress(), _releasedAt); }

    bool _isScrollControlled;
    std::optional<double> _dragFrom; // the pointer's y where a drag began
    double _dragShown = 1;           // the sheet's shown share then
    QList<DragSample> _dragSamples;
    std::optional<double> _releasedAt;
};

// Opens the sheet in the form of the view mode and completes with the value
// it is closed with, or none when it was dismissed.
QCoro::Task<RouteResult> showSheet(QWidget *context, const SheetBuilder &builder, ViewMode viewMode,
                                   SheetProps props = {});
// The same for sub-pages of list rows, which may ask for a full page.
QCoro::Task<RouteResult> showExtend(QWidget *context, const SheetBuilder &builder, ViewMode viewMode,
                                    ExtendProps props = {});
QCoro::Task<RouteResult> showModalSideSheet(QWidget *context, const SheetBuilder &builder, double maxWidth,
                                            bool blur);

} // namespace marigold
