/*
 * Asks for one text, with a field as the dialog's content and two buttons below it. Enter in the
 * field and the submit button both run submit(), which finishes only with a text that validates.
 * The other button skips validation and finishes with no value or with the reset value.
 */
#include "widgets/frame/input_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/controls/common_button.h"

namespace marigold {

InputDialog::InputDialog(InputProps props, QWidget *parent)
    : CommonDialog(props.title, nullptr, {}, std::nullopt, parent)
    , _field(new CommonTextField({.text = props.value,
                                  .labelText = props.labelText,
                                  .hintText = props.hintText,
                                  .suffixText = props.suffixText,
                                  .validator = props.validator,
                                  .maxLength = props.maxLength,
                                  .minLines = 1,
                                  .maxLines = 5,
                                  .submitOnEnter = true}))
{
    // The base class is built before _field exists, so the content is handed over here.
    setContent(_field);
    connect(_field, &CommonTextField::submitted, this, &InputDialog::submit);
    // Decided now, from the text the dialog opens with; edits do not change it.
    QWidget *leave;
    // With a reset value of "10", opening with "10" gives Cancel and opening with "12" gives
    // Reset.
    if (!props.resetValue || _field->text() == *props.resetValue) {
        leave = new CommonButton(AppLocalizations().cancel());
        connect(static_cast<CommonButton *>(leave), &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    } else {
        leave = new CommonButton(AppLocalizations().reset());
        // The lambda keeps its own copy of the reset value, since props is gone once the
        // constructor returns.
        connect(static_cast<CommonButton *>(leave), &QAbstractButton::clicked, this,
                [this, reset = *props.resetValue] { finish(reset); });
    }
    auto *submitButton = new CommonButton(AppLocalizations().submit());
    connect(submitButton, &QAbstractButton::clicked, this, &InputDialog::submit);
    setActions({leave, submitButton});
}

void InputDialog::submit()
{
    // A text that fails leaves the dialog open for another try.
    if (!_field->validate())
        return;
    finish(_field->text());
}

} // namespace marigold
