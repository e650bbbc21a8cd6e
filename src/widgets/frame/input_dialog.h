#pragma once

#include "widgets/controls/text_field.h"
#include "widgets/frame/common_dialog.h"

#include <optional>

namespace marigold {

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

} // namespace marigold
