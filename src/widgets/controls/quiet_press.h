#pragma once

class QAbstractButton;
class QMouseEvent;

namespace marigold {

// A left press and its release on a kit button, handled as QAbstractButton
// handles them except that the pressed look comes with the next frame like
// every other change instead of in a repaint on the spot: a tap on a row of
// a long list then paints the row once, not three times. While the button is
// held, it looks pressed only with the pointer over it. Each returns false
// for an event it leaves to QAbstractButton.
bool pressQuietly(QAbstractButton &button, QMouseEvent *event);
bool moveQuietly(QAbstractButton &button, QMouseEvent *event);
bool releaseQuietly(QAbstractButton &button, QMouseEvent *event);

} // namespace marigold
