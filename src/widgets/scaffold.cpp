/*
 * Builds a page's frame from a bar, a body, a progress line and an optional floating button, all
 * placed by hand as direct children. Free functions work out the rectangles; CommonScaffold
 * applies them on construction, resize and show, and CommonAppBar asks for its title's rectangle
 * each time it paints. On its first show the scaffold connects the body's scroll bars to
 * setScrolledUnder(), which drives the bar's tint. The back button is decided when the bar is
 * shown, since a bar may be built before it has a parent to find a route through.
 */
#include "widgets/scaffold.h"

#include "common/extensions.h"
#include "widgets/buttons.h"
#include "widgets/navigator.h"
#include "widgets/progress_line.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace marigold {

namespace {

constexpr double kLastGap = 8;
constexpr double kEdgeSpacing = 16;  // between the bar's edge or leading part and the title
constexpr double kLeadingWidth = 56; // the box the back button sits in
constexpr double kFloatingMargin = 16;

} // namespace

QList<ActionEntry> genActions(const QList<QWidget *> &actions, double space)
{
    // Three actions with a space of 4 give gaps of 4, 4 and the closing 8. An empty list still
    // gives the closing 8, so the row keeps its end margin.
    QList<ActionEntry> out;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        if (i > 0)
            out.append({nullptr, space});
        out.append({actions[i], 0});
    }
    out.append({nullptr, kLastGap});
    return out;
}

void addActionEntries(QBoxLayout *row, const QList<ActionEntry> &entries)
{
    // A gap is told by its null part. The part is a QPointer, so an entry whose widget has been
    // destroyed also counts as a gap, of width 0.
    for (const ActionEntry &entry : entries) {
        if (entry.isGap())
            row->addSpacing(int(std::lround(entry.gap)));
        else
            row->addWidget(entry.part, 0, Qt::AlignVCenter);
    }
}

// With a bar of 400, a leading end of 56 and a trailing start of 344, the room runs from 72 to
// 328. A centred title of 100 starts at 150. If the trailing parts start at 200, the room ends at
// 184 and the title is pushed left to 84.
QRectF appBarTitleRect(double barWidth, double barHeight, double leadingEnd, double trailingStart, double titleWidth,
                       bool centerTitle)
{
    const double start = leadingEnd + kEdgeSpacing;
    // Keeping the end at or after the start stops the width going negative when the parts leave no
    // room, and keeps the bounds of the clamp below in order.
    const double end = std::max(start, trailingStart - kEdgeSpacing);
    const double width = std::min(titleWidth, end - start);
    double x = start;
    if (centerTitle) {
        x = (barWidth - width) / 2;
        x = std::clamp(x, start, end - width);
    }
    return {x, 0, width, barHeight};
}

CommonAppBar::CommonAppBar(AppBarProps props, QWidget *parent)
    : QWidget(parent), _props(std::move(props)), _tint(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Equal start and end values let paintEvent() read a plain 0 before any scrolling has
    // happened.
    _tint->setStartValue(0.0);
    _tint->setEndValue(0.0);
    connect(_tint, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        update();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (_props.automaticLeading) {
        // This spacing of 8 stays in the row even while the back button is hidden.
        row->addSpacing(int((kLeadingWidth - 40) / 2));
        _back = new CommonIconButton(CommonIcon::back, IconButtonStyle::standard, this);
        _back->setObjectName(QStringLiteral("backButton"));
        _back->setVisible(false);
        connect(_back, &QAbstractButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this))
                navigator->maybePop();
        });
        row->addWidget(_back, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    // Marks where the trailing parts begin, for the title's room.
    _trailingStart = new QWidget(this);
    // It has no width and sits right after the stretch, so its x, once the row is laid out, is
    // where the actions begin. titleRect() depends on that order.
    _trailingStart->setFixedWidth(0);
    row->addWidget(_trailingStart);
    _trailing = genActions(_props.actions);
    addActionEntries(row, _trailing);
}

bool CommonAppBar::showsBackButton() const
{
    // isHidden() tells the button's own setting; isVisible() would also be false whenever a parent
    // is not shown.
    return _back && !_back->isHidden();
}

void CommonAppBar::setScrolledUnder(bool scrolledUnder)
{
    // Scroll bars report each step, so an unchanged state returns here and leaves a running
    // animation alone.
    if (std::exchange(_scrolledUnder, scrolledUnder) == scrolledUnder)
        return;
    animateTo(*_tint, scrolledUnder ? 1.0 : 0.0, tokens().durations.toggle);
}

QSize CommonAppBar::sizeHint() const
{
    // The width covers the title and its two edge gaps, not the buttons; the title is elided when
    // there is less room.
    return {int(std::ceil(QFontMetricsF(_titleStyle().font).horizontalAdvance(_props.title) + 2 * kEdgeSpacing)),
            int(std::lround(_props.height))};
}

TextStyle CommonAppBar::_titleStyle() const
{
    return _props.titleStyle.value_or(tokens().text.titleLarge);
}

QRectF CommonAppBar::titleRect() const
{
    const double leadingEnd = showsBackButton() ? kLeadingWidth : 0;
    const QFontMetricsF fm(_titleStyle().font);
    return appBarTitleRect(width(), height(), leadingEnd, _trailingStart->x(), fm.horizontalAdvance(_props.title),
                           _props.centerTitle);
}

void CommonAppBar::showEvent(QShowEvent *)
{
    // A page opened over another gets the back button; the first page none.
    if (_back) {
        const Route *route = Route::of(this);
        _back->setVisible(route && route->navigator() && !route->isFirst());
    }
}

void CommonAppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const SchemeColors &c = tokens().colors;
    if (!_props.transparent)
        painter.fillRect(rect(), lerpColor(c.surface, c.surfaceContainer, _tint->currentValue().toDouble()));
    const TextStyle style = _titleStyle();
    const QRectF box = titleRect();
    painter.setFont(style.font);
    painter.setPen(c.onSurface);
    // The half pixel of slack keeps rounding from eliding a title that just fits. The box is
    // already centred when asked, so the text is drawn from its left edge.
    const QString text = QFontMetricsF(style.font).elidedText(_props.title, Qt::ElideRight, box.width() + 0.5);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

ScaffoldGeometry scaffoldGeometry(QSizeF size, double barHeight, QSizeF floatingButton)
{
    constexpr double kLine = 4;
    ScaffoldGeometry g;
    g.bar = QRectF(0, 0, size.width(), barHeight);
    // The line covers the bar's last 4 pixels and takes nothing from the body. For a page of 400
    // by 800 with a bar of 56, it starts at 52 and the body at 56; a floating button of 56 by 56
    // lands at 328, 728.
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
    // The line became a child before the bar and body were reparented, so it would lie beneath
    // them without raise(). The floating button is raised last to stay on top.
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
    // A bar given by the page is returned too if it is a CommonAppBar, and then follows scrolling
    // like a built one.
    return qobject_cast<CommonAppBar *>(_bar);
}

void CommonScaffold::setLoading(bool loading)
{
    _loading = loading;
    _progress->setVisible(loading);
}

void CommonScaffold::_layout()
{
    // A widget with no size hint reports a height of -1; its minimum height, at least 0, then
    // takes over.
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
    // The flag makes this run once, as showEvent() comes again on each show and would double the
    // connections.
    if (!bar || std::exchange(_followingScroll, true))
        return;
    // The bar is the context object, so the connections end with it. With several areas, the one
    // that moved last sets the tint.
    for (QAbstractScrollArea *area : _body->findChildren<QAbstractScrollArea *>()) {
        QScrollBar *scroll = area->verticalScrollBar();
        connect(scroll, &QScrollBar::valueChanged, bar,
                [bar, scroll](int value) { bar->setScrolledUnder(value > scroll->minimum()); });
    }
    // findChildren() leaves out the body itself, so a body that is a scroll area is connected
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
