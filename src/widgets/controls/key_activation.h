#pragma once

// The keys that press whatever has the focus. Every pressable control of the
// kit answers the same ones: Space (the button's own), Enter and Return.

class QAbstractButton;
class QKeyEvent;

namespace marigold {

// Space, Enter, Return or Select, not repeated by holding the key down and
// without Ctrl, Alt or Meta (those belong to shortcuts).
[[nodiscard]] bool isActivationKey(const QKeyEvent &event);

// Enter and Return click the button while it has the focus, as Space does.
void pressOnEnter(QAbstractButton *button);

} // namespace marigold
