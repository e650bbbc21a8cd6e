/*
 * Lays out and paints a dialog card with a title, a scrolling content box and a row of actions.
 * _layoutFor computes every rectangle from the view size, and sizeHint, _relayout and paintEvent
 * all read from it, so measuring, placing and painting agree. The setters, a theme change, a
 * resize and a layout request from the content all lead to _relayout, which places the children
 * and asks for a new size when needed. The answer leaves through finish, which emits a signal and
 * leaves the closing to whoever listens.
 */
#include "widgets/frame/common_dialog.h"

#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <cmath>

namespace marigold {

namespace {

constexpr double kViewInset = 40;        // the content box keeps this much of the window free
constexpr double kContentMaxWidth = 300;
constexpr double kContentMaxHeight = 500;
constexpr double kOuterInset = 24;        // around the whole dialog, top and bottom
constexpr double kEdge = 24;              // the dialog's own padding
constexpr double kTitleGap = 16;          // between the title and the content, with the standard padding
constexpr double kActionSpacing = 8;

int heightFor(QWidget *child, int width)
{
    // Wrapped text needs more height in a narrower box, so the width is asked about first;
    // sizeHint alone may assume another width.
    const int wanted = child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
    // A content of fixed or limited height keeps to it.
    return std::clamp(wanted, child->minimumHeight(), child->maximumHeight());
}

} // namespace

DialogContentConstraints commonDialogContentConstraints(QSizeF view)
{
    // A window of 320 x 400 gives a box 280 wide and at most 360 high; one of 800 x 600 reaches
    // both limits, 300 and 500. Below 40 the result is 0, not negative.
    return {std::clamp(view.width() - kViewInset, 0.0, kContentMaxWidth),
            std::max(0.0, std::min(view.height() - kViewInset, kContentMaxHeight))};
}

CommonDialog::CommonDialog(const QString &title, QWidget *child, const QList<QWidget *> &actions,
                           std::optional<QMargins> padding, QWidget *parent)
    : QWidget(parent), _title(title), _padding(padding.value_or(standardContentPadding())), _box(new QScrollArea(this))
{
    setObjectName(QStringLiteral("commonDialog"));
    _box->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, so text wraps to the box width; with the horizontal
    // bar off there is no sideways scrolling.
    _box->setWidgetResizable(true);
    _box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _box->viewport()->setAutoFillBackground(false);
    _box->setAutoFillBackground(false);
    BaseScrollBehavior::apply(_box);
    if (child)
        setContent(child);
    setActions(actions);
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        _relayout();
        update();
    });
}

QMargins CommonDialog::standardContentPadding()
{
    return {int(kEdge), int(kTitleGap), int(kEdge), int(kEdge)};
}

void CommonDialog::setContent(QWidget *child)
{
    // The scroll area takes ownership of the child and deletes the content it held before. The
    // child must not be null, which is why the constructor checks first.
    _box->setWidget(child);
    // Must follow setWidget, which turns the background fill on.
    child->setAutoFillBackground(false); // the card shows through
    child->installEventFilter(this);
    _relayout();
}

bool CommonDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The content changed its size (a field that shows an error now).
    if (watched == _box->widget() && event->type() == QEvent::LayoutRequest)
        _relayout();
    // The event is only observed; returning false lets the content handle it as usual.
    return false;
}

void CommonDialog::setActions(const QList<QWidget *> &actions)
{
    _actions = actions;
    for (QWidget *action : actions) {
        action->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        action->show();
    }
    _relayout();
}

void CommonDialog::setLeadingAction(QWidget *action)
{
    // The dialog owns its leading action: the previous one is destroyed here, and passing null
    // just removes it.
    delete _leading;
    _leading = action;
    if (action) {
        action->setParent(this);
        action->show();
    }
    _relayout();
}

void CommonDialog::setViewSize(QSizeF size)
{
    if (size == _view)
        return;
    _view = size;
    _relayout();
}

void CommonDialog::finish(RouteResult result)
{
    Q_EMIT finished(std::move(result));
}

// Works from top to bottom. Example with a view of 800 x 600, standard padding, a title 32 high
// and buttons 40 high: the width is 300 + 24 + 24 = 348, the title ends at 56, and the frame takes
// 56 + 16 + 24 + 64 = 160. That leaves 600 - 48 - 160 = 392 for the content, and a long content
// makes the dialog 552 high, 24 short of the window at both ends.
CommonDialog::Layout CommonDialog::_layoutFor(QSizeF view) const
{
    const DialogContentConstraints box = commonDialogContentConstraints(view);
    Layout l;
    const double width = box.width + _padding.left() + _padding.right();
    const TextStyle &titleStyle = tokens().text.headlineSmall;
    const QFontMetricsF fm(titleStyle.font);
    const double titleWidth = std::max(0.0, width - 2 * kEdge);
    // The huge height lets the title wrap to as many lines as it needs; rounding up keeps the last
    // line whole.
    const double titleHeight =
        _title.isEmpty() ? 0 : std::ceil(fm.boundingRect(QRectF(0, 0, titleWidth, 1e6), Qt::TextWordWrap, _title).height());
    l.title = QRectF(kEdge, kEdge, titleWidth, titleHeight);

    double actionsHeight = 0;
    double actionsWidth = 0;
    for (QWidget *action : _actions) {
        actionsHeight = std::max<double>(actionsHeight, action->sizeHint().height());
        actionsWidth += action->sizeHint().width();
    }
    // Gaps lie only between buttons: three buttons have two gaps, 16 in all. The max keeps an
    // empty list from giving a negative width.
    actionsWidth += kActionSpacing * std::max<qsizetype>(0, _actions.size() - 1);
    if (_leading)
        actionsHeight = std::max<double>(actionsHeight, _leading->sizeHint().height());
    const double actionsBlock = _actions.isEmpty() && !_leading ? 0 : actionsHeight + kEdge;

    // Without a title its top edge goes too, and the content starts right after the padding.
    const double top = _title.isEmpty() ? 0 : l.title.bottom();
    const double frame = top + _padding.top() + _padding.bottom() + actionsBlock;
    // Like the content box, the dialog stays inside the window: the content gives way.
    const double room = std::max(0.0, view.height() - 2 * kOuterInset - frame);
    QWidget *child = _box->widget();
    const double wanted = child ? heightFor(child, int(box.width)) : 0;
    const double height = std::min({wanted, box.maxHeight, room});
    l.box = QRectF(_padding.left(), top + _padding.top(), box.width, height);

    // The row is aligned to the right. With a width of 348 and buttons of 80 and 90, x starts at
    // 348 - 24 - 178 = 146 and the last button ends at 324, 24 before the edge.
    double x = width - kEdge - actionsWidth;
    const double y = l.box.bottom() + _padding.bottom();
    for (QWidget *action : _actions) {
        const QSizeF hint = action->sizeHint();
        l.actions.append(QRectF(x, y + (actionsHeight - hint.height()) / 2, hint.width(), hint.height()));
        x += hint.width() + kActionSpacing;
    }
    if (_leading) {
        const QSizeF hint = _leading->sizeHint();
        l.leading = QRectF(kEdge, y + (actionsHeight - hint.height()) / 2, hint.width(), hint.height());
    }
    l.size = QSizeF(width, y + actionsBlock);
    return l;
}

void CommonDialog::_relayout()
{
    const Layout l = _layoutFor(_view);
    // Set before the geometry, because setGeometry is bounded by the maximum size: after the
    // window grows, the old limit would cut the new height.
    _box->setMaximumHeight(int(commonDialogContentConstraints(_view).maxHeight));
    _box->setGeometry(l.box.toAlignedRect());
    for (qsizetype i = 0; i < _actions.size(); ++i)
        _actions[i]->setGeometry(l.actions[i].toAlignedRect());
    if (_leading)
        _leading->setGeometry(l.leading.toAlignedRect());
    // Asks for a new size only when the wanted one differs, so the resizeEvent that follows does
    // not ask again once the size fits.
    if (QSize(l.size.toSize()) != size())
        updateGeometry();
    update();
}

QSize CommonDialog::sizeHint() const
{
    return _layoutFor(_view).size.toSize();
}

void CommonDialog::resizeEvent(QResizeEvent *)
{
    _relayout();
}

void CommonDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // a press on the dialog is not a press on the barrier
}

void CommonDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), t.radii.extraLarge, t.radii.extraLarge);
    painter.fillPath(card, t.colors.surfaceContainerHigh);
    if (_title.isEmpty())
        return;
    painter.setFont(t.text.headlineSmall.font);
    painter.setPen(t.colors.onSurface);
    // Uses the font and wrap flag that _layoutFor measured with; if they differ, the title may not
    // fit its rectangle.
    painter.drawText(_layoutFor(_view).title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _title);
}

} // namespace marigold
