/*
 * Lays out and paints a page's title bar. The buttons are real widgets in a row, while the title
 * is painted by hand in the space between them. A zero-width marker widget in the row tells
 * titleRect() where the actions begin, so the title's place is right only after the row has been
 * laid out. Scrolling runs an animation from 0 to 1 that paintEvent uses to blend the background.
 */
#include "widgets/frame/app_bar.h"

#include "common/extensions.h"
#include "widgets/accessibility/kit_accessible.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace marigold {

namespace {

constexpr double kLastGap = 8;
constexpr double kEdgeSpacing = 16;  // between the bar's edge or leading part and the title
constexpr double kLeadingWidth = 56; // the box the back button sits in

} // namespace

// Three actions with a space of 4 give a, 4, b, 4, c, 8. An empty list still gives the closing gap
// of 8.
QList<ActionEntry> genActions(const QList<QWidget *> &actions, double space)
{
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
    for (const ActionEntry &entry : entries) {
        // A gap is told by its null part, so an entry whose widget has been destroyed also counts
        // as one, of width 0.
        if (entry.isGap())
            row->addSpacing(int(std::lround(entry.gap)));
        else
            row->addWidget(entry.part, 0, Qt::AlignVCenter);
    }
}

// In a bar 400 wide with the leading part ending at 56 and the actions starting at 300, the title
// may use 72 to 284. A centred title of 100 sits at 150. One of 200 would sit at 100 and run into
// the actions, so it is moved to 84.
QRectF appBarTitleRect(double barWidth, double barHeight, double leadingEnd, double trailingStart, double titleWidth,
                       bool centerTitle)
{
    const double start = leadingEnd + kEdgeSpacing;
    // Keeps the width from going negative when the parts leave no room, and keeps the bounds of
    // the clamp below in order.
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
    // Both ends at 0 make the bar start in its plain surface colour.
    _tint->setStartValue(0.0);
    _tint->setEndValue(0.0);
    connect(_tint, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // A new theme can change the title's font, and with it the size hint.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        update();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (_props.automaticLeading) {
        // Comes to 8, which centres a part 40 wide in the box of 56 that titleRect() keeps clear.
        row->addSpacing(int((kLeadingWidth - 40) / 2));
        _back = new CommonIconButton(CommonIcon::back, IconButtonStyle::standard, this);
        _back->setObjectName(QStringLiteral("backButton"));
        _back->setAccessibleName(QString::fromLatin1(a11y::kBackLabel));
        // Hidden until showEvent, when the bar has its place in a page and the route can be looked
        // up.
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
    _trailingStart->setFixedWidth(0);
    row->addWidget(_trailingStart);
    _trailing = genActions(_props.actions);
    addActionEntries(row, _trailing);
}

bool CommonAppBar::showsBackButton() const
{
    // isHidden() reads the button's own flag, so the answer does not depend on whether the bar
    // itself is on screen.
    return _back && !_back->isHidden();
}

void CommonAppBar::setScrolledUnder(bool scrolledUnder)
{
    // A repeated value stops here, so steady scrolling does not start the animation again.
    if (std::exchange(_scrolledUnder, scrolledUnder) == scrolledUnder)
        return;
    animateTo(*_tint, scrolledUnder ? 1.0 : 0.0, tokens().durations.toggle);
}

QSize CommonAppBar::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(_titleStyle().font).horizontalAdvance(_props.title) + 2 * kEdgeSpacing)),
            int(std::lround(_props.height))};
}

TextStyle CommonAppBar::_titleStyle() const
{
    return resolveStyle(_props.titleStyle ? _props.titleStyle : themedStyle(&TextTheme::titleLarge));
}

void CommonAppBar::setTitle(const QString &title)
{
    _props.title = title;
    updateGeometry();
    update();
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
    // The box can be exactly as wide as the text; the extra half pixel keeps rounding from eliding
    // a title that fits.
    const QString text = QFontMetricsF(style.font).elidedText(_props.title, Qt::ElideRight, box.width() + 0.5);
    // Left-aligned even for a centred title, because titleRect() has already placed the box.
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

} // namespace marigold
