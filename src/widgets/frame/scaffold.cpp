/*
 * Stacks a bar, a body and an optional floating button into one page, with a thin busy line over
 * the bar's lower edge. A free function computes the rectangles from plain sizes; the layout step
 * measures the children and applies them on construction, resize and show. The first show also
 * connects the body's scroll areas to the bar.
 */
#include "widgets/frame/scaffold.h"

#include "widgets/charts/progress_line.h"
#include "widgets/frame/app_bar.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>

namespace marigold {

namespace {

constexpr double kFloatingMargin = 16;

} // namespace

// The line overlaps the bar, so the body does not move when loading starts. With 400 x 600, a 64
// px bar and a 56 px button, the line is at y 60, the body 536 high and the button at (328, 528).
ScaffoldGeometry scaffoldGeometry(QSizeF size, double barHeight, QSizeF floatingButton)
{
    constexpr double kLine = 4;
    ScaffoldGeometry g;
    g.bar = QRectF(0, 0, size.width(), barHeight);
    g.progress = QRectF(0, barHeight - kLine, size.width(), kLine);
    g.body = QRectF(0, barHeight, size.width(), std::max(0.0, size.height() - barHeight));
    g.floatingButton = QRectF(size.width() - kFloatingMargin - floatingButton.width(),
                              size.height() - kFloatingMargin - floatingButton.height(), floatingButton.width(),
                              floatingButton.height());
    return g;
}

CommonScaffold::CommonScaffold(QWidget *body, ScaffoldProps props, QWidget *parent)
    : QWidget(parent)
    , _bar(props.appBar ? props.appBar : new CommonAppBar({.title = props.title, .actions = props.actions}))
    , _body(body)
    , _floatingButton(props.floatingActionButton)
    , _progress(new LinearProgressLine(this))
{
    _bar->setParent(this);
    _body->setParent(this);
    if (_floatingButton)
        _floatingButton->setParent(this);
    // The line became a child before the bar and body did, so without the raise they would cover
    // it. The button is raised last and stays on top.
    _progress->setVisible(false);
    _progress->raise();
    if (_floatingButton)
        _floatingButton->raise();
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
    setLoading(props.isLoading);
    _layout();
}

CommonAppBar *CommonScaffold::builtAppBar() const
{
    return qobject_cast<CommonAppBar *>(_bar);
}

void CommonScaffold::setLoading(bool loading)
{
    _loading = loading;
    _progress->setVisible(loading);
}

void CommonScaffold::_layout()
{
    // A plain widget without a layout has a size hint of -1; its minimum height then counts.
    const double barHeight = std::max(_bar->sizeHint().height(), _bar->minimumHeight());
    const QSizeF fab = _floatingButton ? QSizeF(_floatingButton->sizeHint()) : QSizeF();
    const ScaffoldGeometry g = scaffoldGeometry(size(), barHeight, fab);
    _bar->setGeometry(g.bar.toRect());
    _progress->setGeometry(g.progress.toRect());
    _body->setGeometry(g.body.toRect());
    if (_floatingButton)
        _floatingButton->setGeometry(g.floatingButton.toRect());
}

void CommonScaffold::resizeEvent(QResizeEvent *)
{
    _layout();
}

void CommonScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tokens().colors.surface);
}

void CommonScaffold::showEvent(QShowEvent *)
{
    _layout();
    _followScrolling();
}

void CommonScaffold::_followScrolling()
{
    CommonAppBar *bar = builtAppBar();
    // The flag is set only once there is a bar to drive, and it keeps later shows from connecting
    // the same scroll bars twice. Areas added to the body after that are not followed.
    if (!bar || std::exchange(_followingScroll, true))
        return;
    for (QAbstractScrollArea *area : _body->findChildren<QAbstractScrollArea *>()) {
        QScrollBar *scroll = area->verticalScrollBar();
        connect(scroll, &QScrollBar::valueChanged, bar,
                [bar, scroll](int value) { bar->setScrolledUnder(value > scroll->minimum()); });
    }
    // findChildren does not return the body itself, so a body that is a scroll area is connected
    // here.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(_body)) {
        QScrollBar *scroll = area->verticalScrollBar();
        connect(scroll, &QScrollBar::valueChanged, bar,
                [bar, scroll](int value) { bar->setScrolledUnder(value > scroll->minimum()); });
    }
}

BaseScaffold::BaseScaffold(const QString &title, const QList<QWidget *> &actions, QWidget *body, QWidget *parent)
    : CommonScaffold(body, {.title = title, .actions = actions}, parent)
{}

} // namespace marigold
