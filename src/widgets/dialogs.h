#pragma once

// The frame of every dialog and the three ready-made dialogs on it. Dialogs
// do not open themselves: a caller shows one in a `DialogRoute` and gets
// back the value it closed with, or none when it was dismissed.

#include "widgets/navigator.h"
#include "widgets/text_field.h"

#include <QAbstractButton>
#include <QMargins>

#include <optional>

class QScrollArea;

namespace marigold {

class CommonButton;
class StateLayer;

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
    [[nodiscard]] const QList<QWidget *> &actions() const { return _actions; }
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
        QSizeF size;
    };
    [[nodiscard]] Layout _layoutFor(QSizeF view) const;
    void _relayout();

    QString _title;
    QMargins _padding;
    QScrollArea *_box;
    QList<QWidget *> _actions;
    QSizeF _view{800, 600};
};

struct DialogRouteOptions {
    // A tap outside the dialog, or Escape, closes it without a value.
    bool dismissible = true;
    // The page behind is blurred.
    bool filter = true;
};

// A dialog over the page: a dimmed (and blurred) barrier, the dialog fading
// and growing in over 150 ms and fading out over 75 ms.
class DialogRoute : public Route {
    Q_OBJECT
public:
    DialogRoute(CommonDialog *dialog, DialogRouteOptions options);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] std::chrono::milliseconds transitionDuration() const override;
    [[nodiscard]] std::chrono::milliseconds reverseTransitionDuration() const override;
    [[nodiscard]] bool barrierDismissible() const override { return _options.dismissible; }
    [[nodiscard]] bool blursBackdrop() const override { return _options.filter; }
    [[nodiscard]] CommonDialog *dialog() const;

protected:
    void layoutContent() override;
    void paintBackdrop(QPainter &painter) override;
    [[nodiscard]] bool transitionsAsSnapshot() const override { return true; }
    void paintSnapshot(QPainter &painter, const QPixmap &snapshot) override;

private:
    DialogRouteOptions _options;
};

// Shows the dialog on the navigator of `context`; completes with the value
// it closes with, or none when dismissed.
QCoro::Task<RouteResult> showDialogRoute(QWidget *context, CommonDialog *dialog, DialogRouteOptions options = {});

struct InputProps {
    QString title{};
    QString value{};
    std::optional<QString> suffixText{};
    std::optional<QString> labelText{};
    // What "Reset" closes with.
    std::optional<QString> resetValue{};
    std::optional<QString> hintText{};
    Validator validator{};
    std::optional<int> maxLength{};
};

// Edits one text. "Cancel" or "Reset" is chosen once, when it opens:
// "Reset" when a reset value is given and differs from the text then.
// "Submit" closes with the text as typed, once it validates.
class InputDialog : public CommonDialog {
    Q_OBJECT
public:
    explicit InputDialog(InputProps props, QWidget *parent = nullptr);

    [[nodiscard]] CommonTextField *field() const { return _field; }
    void submit();

private:
    CommonTextField *_field;
};

// Enters a value, or a key and a value; an empty one is refused. Closes with
// the value text, or with the pair (key, value) when a key is asked for.
class AddDialog : public CommonDialog {
    Q_OBJECT
public:
    // One input: its label, its first text, and its own check.
    struct Field {
        QString label{};
        QString value{};
        Validator validator{};
    };

    AddDialog(const QString &title, Field valueField, std::optional<Field> keyField = std::nullopt,
              QWidget *parent = nullptr);

    [[nodiscard]] CommonTextField *keyEditor() const { return _key; }
    [[nodiscard]] CommonTextField *valueEditor() const { return _value; }
    void submit();

    // The pair a dialog with a key field closes with.
    [[nodiscard]] static std::pair<QString, QString> pairOf(const QVariant &result);

private:
    CommonTextField *_key = nullptr;
    CommonTextField *_value;
};

// A message and its answer: Cancel and Confirm, in that order (only Confirm
// when it cannot be cancelled). Confirm closes with true, Cancel with none.
class MessageDialog : public CommonDialog {
    Q_OBJECT
public:
    MessageDialog(const QString &title, const QString &message, bool cancelable = true, QWidget *parent = nullptr);
};

// A round radio mark; a tap reports it, the owner decides what it means.
class CommonRadio : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommonRadio(bool selected, QWidget *parent = nullptr);
    [[nodiscard]] bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
    StateLayer *_layer;
};

// One row of an OptionsDialog: the radio and the option's text.
class OptionRow : public QAbstractButton {
    Q_OBJECT
public:
    OptionRow(const QString &text, bool selected, QWidget *parent = nullptr);
    [[nodiscard]] CommonRadio *radio() const { return _radio; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CommonRadio *_radio;
    StateLayer *_layer;
};

// Picks one of the options. A row closes the dialog with its option; the
// radio of the option already chosen closes it with none.
class OptionsDialog : public CommonDialog {
    Q_OBJECT
public:
    using TextBuilder = std::function<QString(const QVariant &option)>;

    OptionsDialog(const QString &title, const QVariantList &options, const std::optional<QVariant> &value,
                  const TextBuilder &textBuilder, QWidget *parent = nullptr);

    [[nodiscard]] const QList<OptionRow *> &rows() const { return _rows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<OptionRow *> _rows;
    QPointer<OptionRow> _current;
    bool _shown = false;
};

} // namespace marigold
