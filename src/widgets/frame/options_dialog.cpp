/*
 * Builds a dialog of option rows and closes it with the row that was pressed. Each row has two
 * ways to finish: the row itself gives its option, while its radio gives the option or, if it was
 * already chosen, an empty result. Equality with the given value decides which rows start
 * selected, and the first of them is scrolled into view after the first show.
 */
#include "widgets/frame/options_dialog.h"

#include "widgets/controls/common_radio.h"
#include "widgets/controls/state_layer.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace marigold {

namespace {

constexpr double kOptionsSide = 8;
constexpr double kOptionsVertical = 16;
constexpr double kRowLeft = 12;
constexpr double kRowRight = 16;
constexpr double kRowGap = 8;
constexpr double kRowMinHeight = 56;
constexpr double kRowMinPadding = 12;

} // namespace

OptionRow::OptionRow(const QString &text, bool selected, QWidget *parent)
    : QAbstractButton(parent), _radio(new CommonRadio(selected, this)), _layer(new StateLayer(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize OptionRow::sizeHint() const
{
    const QFontMetricsF fm(tokens().text.bodyLarge.font);
    // A font 24 high needs 48 with its padding, so the minimum of 56 holds; from 32 upward the
    // font sets the height.
    const double height = std::max(kRowMinHeight, fm.height() + 2 * kRowMinPadding);
    return {int(std::ceil(kRowLeft + CommonRadio::kSize + kRowGap + fm.horizontalAdvance(text()) + kRowRight)),
            int(std::ceil(height))};
}

void OptionRow::resizeEvent(QResizeEvent *)
{
    _radio->move(int(kRowLeft), (height() - _radio->height()) / 2);
}

void OptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
    _layer->paint(painter, shape, t.colors.onSurface);
    // The same parts as in sizeHint(), so at the hinted width the text fits uncut; a narrower row
    // cuts it with an ellipsis.
    const double x = kRowLeft + CommonRadio::kSize + kRowGap;
    const QRectF box(x, 0, width() - x - kRowRight, height());
    painter.setFont(t.text.bodyLarge.font);
    painter.setPen(t.colors.onSurface);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(t.text.bodyLarge.font).elidedText(text(), Qt::ElideRight, box.width()));
}

// The base starts without content because the rows connect to this dialog; the finished list is
// handed over at the end.
OptionsDialog::OptionsDialog(const QString &title, const QVariantList &options, const std::optional<QVariant> &value,
                             const TextBuilder &textBuilder, QWidget *parent)
    : CommonDialog(title, nullptr, {}, QMargins(int(kOptionsSide), int(kOptionsVertical), int(kOptionsSide),
                                                int(kOptionsVertical)),
                   parent)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const QVariant &option : options) {
        // Without a value no row is selected. If several options equal it, all of them show as
        // selected and the first becomes _current.
        const bool selected = value && *value == option;
        auto *row = new OptionRow(textBuilder(option), selected);
        // The option is captured by value, since the list passed in may be gone by the time of the
        // click.
        connect(row, &QAbstractButton::clicked, this, [this, option] { finish(option); });
        // The chosen option's radio deselects: the dialog closes with none.
        connect(row->radio(), &QAbstractButton::clicked, this,
                [this, option, selected] { finish(selected ? RouteResult() : RouteResult(option)); });
        column->addWidget(row);
        _rows.append(row);
        if (selected && !_current)
            _current = row;
    }
    // Takes up spare height below the rows, so a short list stays at the top.
    column->addStretch(1);
    setContent(list);
}

void OptionsDialog::showEvent(QShowEvent *)
{
    // Only the first show scrolls; showing the dialog again leaves the scroll position as it was.
    if (std::exchange(_shown, true) || !_current)
        return;
    // Once laid out, the chosen row is brought into view.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The row may have been deleted between queueing and this call; the guarded pointer is
            // then null.
            if (_current)
                contentBox()->ensureWidgetVisible(_current, 0, 0);
        },
        Qt::QueuedConnection);
}

} // namespace marigold
