#pragma once

#include "models/layout_metrics.h"

#include <QWidget>

namespace marigold {

// A title strip for windows whose system title bar is hidden: "MARIGOLD"
// centred on the secondary colour at 15 %. Dragging moves the window; a
// double click toggles maximise.
class WindowHeader : public QWidget {
    Q_OBJECT
public:
    explicit WindowHeader(QWidget *parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override { return {200, int(kHeaderHeight)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// Lays the child out, with the title strip over an empty band of its height
// at the top when `withHeader`; the child alone otherwise.
class WindowHeaderLayout : public QWidget {
    Q_OBJECT
public:
    explicit WindowHeaderLayout(QWidget *child, QWidget *parent = nullptr);

    void setWithHeader(bool withHeader);
    [[nodiscard]] bool withHeader() const { return _header != nullptr; }
    [[nodiscard]] WindowHeader *header() const { return _header; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    QWidget *_child;
    WindowHeader *_header = nullptr;
};

} // namespace marigold
