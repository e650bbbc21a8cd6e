/*
 * Draws an outlined chip whose label shares the width with a child button for deletion. The same
 * few constants serve the size hint, the button's place and the label's box, so a chip at its
 * hinted size shows the whole label, and a narrower one elides it. A click on the button is passed
 * on as a signal, and the chip itself stays as it is.
 */
#include "widgets/controls/common_chip.h"

#include "l10n/app_localizations.h"
#include "widgets/accessibility/kit_button.h"
#include "widgets/controls/state_layer.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marigold {

namespace {

constexpr double kChipHeight = 32;
constexpr double kChipRadius = 8;
constexpr double kChipPadding = 8;      // the chip's own, before the label's
constexpr double kChipLabelPadding = 4; // either side of the label
constexpr double kDeleteSide = 24;
constexpr double kDeleteIcon = 18;

// The chip's delete control: a close icon in a round tap target.
class ChipDeleteButton : public KitButton {
public:
    explicit ChipDeleteButton(QWidget *parent) : KitButton(parent), _layer(new StateLayer(this))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(int(kDeleteSide), int(kDeleteSide));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = tokens().colors.onSurfaceVariant;
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        _layer->paint(painter, circle, color);
        // The icon is 18 in a target of 24, which leaves 3 on each side.
        const QRectF icon((width() - kDeleteIcon) / 2, (height() - kDeleteIcon) / 2, kDeleteIcon, kDeleteIcon);
        paintIcon(painter, icon, CommonIcon::close, color);
    }

private:
    StateLayer *_layer;
};

} // namespace

CommonChip::CommonChip(QString label, ChipType type, QWidget *parent)
    : QWidget(parent)
    , _label(std::move(label))
    , _type(type)
    , _delete(new ChipDeleteButton(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The name includes the label, so a screen reader can tell the delete buttons of several chips
    // apart. Both parts go in through one arg call, so a "%1" inside the label stays plain text.
    _delete->setAccessibleName(QStringLiteral("%1 %2").arg(AppLocalizations().delete_(), _label));
    connect(_delete, &QAbstractButton::clicked, this, &CommonChip::deleteRequested);
    followThemeChanges(this);
}

QSize CommonChip::sizeHint() const
{
    const QFontMetricsF metrics(tokens().text.labelLarge.font);
    // Comes to the label plus 44: a label 60 wide gives 8 + 8 + 60 + 24 + 4 = 104.
    const double width = kChipPadding + 2 * kChipLabelPadding + metrics.horizontalAdvance(_label) + kDeleteSide +
                         kChipPadding / 2;
    return {int(std::ceil(width)), int(kChipHeight)};
}

void CommonChip::resizeEvent(QResizeEvent *)
{
    // Leaves 4 to the right of the button: at width 104 it sits at x 76, and at height 32 at y 4.
    _delete->move(int(width() - kChipPadding / 2 - kDeleteSide), int((height() - kDeleteSide) / 2));
}

void CommonChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SchemeColors &c = tokens().colors;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kChipRadius, kChipRadius);
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    const TextStyle &style = tokens().text.labelLarge;
    painter.setFont(style.font);
    painter.setPen(c.onSurfaceVariant);
    // Measured from the button's left edge, so resizeEvent must have placed it. At width 104 the
    // text starts at 12 and gets 76 - 8 - 8 = 60, just the label's width in sizeHint, and ends 4
    // short of the button.
    const QRectF text(kChipPadding + kChipLabelPadding, 0, _delete->x() - kChipPadding - 2 * kChipLabelPadding,
                      height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(style.font).elidedText(_label, Qt::ElideRight, text.width()));
}

} // namespace marigold
