/*
 * Draws a strip that stands in for a title bar, and stacks it above a single child widget. The
 * layout creates the strip on demand and deletes it when switched off, so the pointer itself
 * records whether there is one. Each switch or resize runs the same _layout(), which places both
 * widgets by hand.
 */
#include "widgets/frame/window_header.h"

#include "widgets/theme/theme_scope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace marigold {

WindowHeader::WindowHeader(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(int(kHeaderHeight));
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, qOverload<>(&QWidget::update));
}

void WindowHeader::paintEvent(QPaintEvent *)
{
    const Theme &theme = tokens();
    QPainter painter(this);
    QColor fill = theme.colors.secondary;
    fill.setAlphaF(0.15f);
    painter.fillRect(rect(), fill);
    painter.setFont(theme.text.titleSmall.font);
    painter.setPen(theme.colors.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("MARIGOLD"));
}

void WindowHeader::mousePressEvent(QMouseEvent *event)
{
    // The native window handle is null until the window has been created. startSystemMove() hands
    // the drag to the window system, so no move handler is needed.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

void WindowHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

WindowHeaderLayout::WindowHeaderLayout(QWidget *child, QWidget *parent) : QWidget(parent), _child(child)
{
    if (_child)
        _child->setParent(this);
    _layout();
}

void WindowHeaderLayout::setWithHeader(bool withHeader)
{
    if (withHeader == this->withHeader())
        return;
    if (withHeader) {
        _header = new WindowHeader(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        _header->show();
    } else {
        delete _header;
        _header = nullptr;
    }
    _layout();
}

void WindowHeaderLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout();
}

void WindowHeaderLayout::_layout()
{
    // Without a strip the band is 0 high and the child fills the whole widget.
    const int top = _header ? int(kHeaderHeight) : 0;
    if (_child)
        _child->setGeometry(0, top, width(), height() - top);
    if (_header) {
        _header->setGeometry(0, 0, width(), int(kHeaderHeight));
        _header->raise();
    }
}

} // namespace marigold
