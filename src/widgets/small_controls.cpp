#include "widgets/small_controls.h"

#include "widgets/host_child.h"
#include "widgets/icons.h"
#include "widgets/theme/animation.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace marigold {

namespace {
QColor selectFill()
{
    return tokens().colors.inversePrimary;
}
} // namespace

SelectIcon::SelectIcon(QWidget *parent) : QWidget(parent), _fill(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _fill->setStartValue(selectFill());
    _fill->setEndValue(selectFill());
    connect(_fill, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this,
            [this] { animateTo(*_fill, selectFill(), tokens().durations.toggle); });
}

QColor SelectIcon::fillColor() const
{
    return _fill->currentValue().value<QColor>();
}

QSize SelectIcon::sizeHint() const
{
    return {kIconSize + 2 * kPadding, kIconSize + 2 * kPadding};
}

void SelectIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(circle);
    paintIcon(painter, circle.adjusted(kPadding, kPadding, -kPadding, -kPadding), CommonIcon::check,
              tokens().colors.onSurface);
}

KeepScope::KeepScope(QWidget *child, bool keep, QWidget *parent) : QWidget(parent), _keep(keep)
{
    hostChild(this, child);
}

void KeepScope::setKeep(bool keep)
{
    if (keep == _keep)
        return;
    _keep = keep;
    Q_EMIT keepChanged(keep);
}

bool KeepScope::keepsAlive(const QWidget *row)
{
    if (!row)
        return false;
    if (const auto *scope = qobject_cast<const KeepScope *>(row); scope && scope->keep())
        return true;
    const QList<KeepScope *> scopes = row->findChildren<KeepScope *>();
    return std::any_of(scopes.begin(), scopes.end(), [](const KeepScope *s) { return s->keep(); });
}

ActivateBox::ActivateBox(QWidget *child, bool active, QWidget *parent) : QWidget(parent), _child(child)
{
    hostChild(this, child);
    setActive(active);
}

void ActivateBox::setActive(bool active)
{
    _active = active;
    // The whole subtree is skipped when the pointer looks for a target.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

} // namespace marigold
