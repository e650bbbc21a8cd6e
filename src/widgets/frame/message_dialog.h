#pragma once

#include "widgets/frame/common_dialog.h"

namespace marigold {

// A message and its answer: Cancel and Confirm, in that order (only Confirm
// when it cannot be cancelled). Confirm closes with true, Cancel with none.
class MessageDialog : public CommonDialog {
    Q_OBJECT
public:
    MessageDialog(const QString &title, const QString &message, bool cancelable = true, QWidget *parent = nullptr);
};

} // namespace marigold
