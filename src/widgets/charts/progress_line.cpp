/*
 * Draws an endless progress bar in which two segments chase across the track. The looping
 * animation only supplies a cycle position and asks for repaints; paintEvent turns that position
 * into segment edges. The animation runs from show to hide, and when it is not running a fixed
 * position gives a still picture.
 */
#include "widgets/charts/progress_line.h"

#include "widgets/effects/motion.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace marigold {

namespace {
constexpr std::chrono::milliseconds kCycle{1800};
constexpr int kThickness = 4;
// A still line shows one segment in the middle.
constexpr double kStillCycle = 0.3;
} // namespace

// Each edge moves in its own window of the 1800 ms cycle. The first head starts at 0 and its tail
// at 333, both taking 750, and this lag gives the segment its length. The last window ends at 1267
// + 533 = 1800, exactly with the cycle.
ProgressSegments indeterminateSegments(double t)
{
    constexpr double total = 1800;
    static const QEasingCurve head1 = cubicCurve(0.2, 0, 0.8, 1);
    static const QEasingCurve tail1 = cubicCurve(0.4, 0, 1, 1);
    static const QEasingCurve head2 = cubicCurve(0, 0, 0.65, 1);
    static const QEasingCurve tail2 = cubicCurve(0.1, 0, 0.45, 1);
    ProgressSegments s;
    s.firstEnd = intervalOf(t, 0, 750 / total, head1);
    s.firstStart = intervalOf(t, 333 / total, (333 + 750) / total, tail1);
    s.secondEnd = intervalOf(t, 1000 / total, (1000 + 567) / total, head2);
    s.secondStart = intervalOf(t, 1267 / total, (1267 + 533) / total, tail2);
    return s;
}

LinearProgressLine::LinearProgressLine(QWidget *parent) : QWidget(parent), _cycle(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _cycle->setStartValue(0.0);
    _cycle->setEndValue(1.0);
    // Minus one loops until stop is called.
    _cycle->setLoopCount(-1);
    connect(_cycle, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

QSize LinearProgressLine::sizeHint() const
{
    return {0, kThickness};
}

bool LinearProgressLine::isRunning() const
{
    return _cycle->state() == QAbstractAnimation::Running;
}

void LinearProgressLine::showEvent(QShowEvent *)
{
    // Read at each show. A scaled duration of zero leaves the cycle stopped, and the still line is
    // painted.
    const auto duration = scaledDuration(kCycle);
    if (duration.count() > 0) {
        _cycle->setDuration(int(duration.count()));
        _cycle->start();
    }
}

void LinearProgressLine::hideEvent(QHideEvent *)
{
    // Stops the ticks, and with them the repaints, while nothing can be seen.
    _cycle->stop();
}

void LinearProgressLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const SchemeColors &c = tokens().colors;
    painter.fillRect(rect(), c.secondaryContainer);
    const double t = isRunning() ? _cycle->currentValue().toDouble() : kStillCycle;
    const ProgressSegments s = indeterminateSegments(t);
    const double w = width();
    auto segment = [&](double from, double to) {
        // Skips a segment whose edges coincide, as before it starts or once its tail has caught
        // up.
        if (to > from)
            painter.fillRect(QRectF(from * w, 0, (to - from) * w, height()), c.primary);
    };
    segment(s.firstStart, s.firstEnd);
    segment(s.secondStart, s.secondEnd);
}

} // namespace marigold
