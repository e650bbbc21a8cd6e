#pragma once

#include <QAbstractButton>

namespace marigold {

// The base of the kit's small private buttons (a card's surface, a chip's
// delete control): a class of the kit's own in Qt's meta-object system, so
// that the kit's accessibility, not Qt's plain button, answers for them.
class KitButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;
};

} // namespace marigold
