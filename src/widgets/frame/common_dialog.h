#pragma once

// The frame of every dialog. Dialogs do not open themselves: a caller shows
// one in a `DialogRoute` and gets back the value it closed with, or none when
// it was dismissed.

#include "widgets/frame/route.h"

#include <QMargins>

#include <optional>

class QScrollArea;

namespace marigold {

// The box of a dialog's content in a window of the given size: W - 40 wide,
// at most 300; at most min(H - 40, 500) high.
struct DialogContentConstraints {
    double width = 0;
    double maxHeight = 0;
    bool operator==(const DialogContentConstraints &) const = default;
};
[[nodiscard]] DialogContentConstraints commonDialogContentConstraints(QSizeF view);

// A dialog: a title, the content in a scrolling box sized by the window, and
// a row of buttons at the bottom edge.
class CommonDialog : public QWidget {
    Q_OBJECT
public:
    explicit CommonDialog(const QString &title, QWidget *child = nullptr, const QList<QWidget *> &actions = {},
                          std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] static QMargins standardContentPadding();

    void setContent(QWidget *child);
    void setActions(const QList<QWidget *> &actions);
    [[nodiscard]] const QList<QWidget *> &actionWidgets() const { return _actions; }
    // One more action on the same row, at the start edge.
    void setLeadingAction(QWidget *action);
    [[nodiscard]] QWidget *leadingAction() const { return _leading; }
    [[nodiscard]] QString title() const { return _title; }
    // The window's content size: it sizes the content box and limits the
    // dialog's height (the content gives way first).
    void setViewSize(QSizeF size);
    [[nodiscard]] QScrollArea *contentBox() const { return _box; }

    // Closes the dialog with the result: whoever shows it is told.
    void finish(RouteResult result);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void finished(RouteResult result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Layout {
        QRectF title;
        QRectF box;
        QList<QRectF> actions;
        QRectF leading;
        QSizeF size;
    };
    [[nodiscard]] Layout _layoutFor(QSizeF view) const;
    void _relayout();

    QString _title;
    QMargins _padding;
    QScrollArea *_box;
    QList<QWidget *> _actions;
    QWidget *_leading = nullptr;
    QSizeF _view{800, 600};
};

} // namespace marigold
