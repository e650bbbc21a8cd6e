#pragma once

#include "widgets/controls/text_field.h"
#include "widgets/frame/common_dialog.h"

#include <optional>
#include <utility>

namespace marigold {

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

} // namespace marigold
