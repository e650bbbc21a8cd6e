#pragma once

// Where the keyboard is. A control that takes the focus draws a ring while it
// has it and the person is working the keyboard; a pointer press hides the
// ring until the next key, so clicking never leaves rings behind.

#include <QObject>

class QPainter;
class QPainterPath;
class QWidget;

namespace marigold {

// The application's last kind of input: keys (a Tab, an arrow, a letter) or a
// pointer (a mouse, a touch or a pen press). Modifier keys alone do not count.
class InputModality : public QObject {
    Q_OBJECT
public:
    // Watches the application from the first call on.
    static InputModality &instance();

    [[nodiscard]] bool isKeyboard() const { return _keyboard; }

Q_SIGNALS:
    void changed(bool keyboard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit InputModality(QObject *parent);
    void _set(bool keyboard);

    bool _keyboard = false;
};

// The focus state of one control.
class FocusRing : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QWidget *owner);

    // The owner has the focus and the last input came from the keyboard.
    [[nodiscard]] bool isShown() const { return _shown; }
    // The ring along the inside of `shape`, when shown.
    void paint(QPainter &painter, const QPainterPath &shape) const;

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class InputModality;
    void _refresh();

    QWidget *_owner;
    bool _shown = false;
};

// The one focus ring of the kit: a band of the secondary colour along the
// inside of the shape, with a thin line of the surface colour within it, so it
// stands out on a bare background and on a filled container alike.
void paintFocusRing(QPainter &painter, const QPainterPath &shape);

} // namespace marigold
