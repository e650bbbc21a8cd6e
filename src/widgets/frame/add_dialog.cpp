/*
 * Builds a form of one or two text fields and closes the dialog with what was typed. Each field's
 * validator is wrapped so that empty text is refused as well. The confirm button and the value
 * field's submitted signal both lead to submit(), which finishes only when each field present is
 * valid.
 */
#include "widgets/frame/add_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/controls/common_button.h"

#include <QVBoxLayout>

namespace marigold {

namespace {

// The field's own check runs first and its message wins. Text it accepts is still refused when
// empty, with `word` named in the message. Nothing is trimmed, so a single space counts as text.
Validator orNotEmpty(Validator own, QString word)
{
    return [own = std::move(own), word = std::move(word)](const QString &text) -> std::optional<QString> {
        if (own) {
            if (auto error = own(text))
                return error;
        }
        if (!text.isEmpty())
            return std::nullopt;
        return AppLocalizations().emptyTip(word);
    };
}

} // namespace

AddDialog::AddDialog(const QString &title, Field valueField, std::optional<Field> keyField, QWidget *parent)
    : CommonDialog(title, nullptr, {}, std::nullopt, parent)
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (keyField) {
        _key = new CommonTextField({.text = keyField->value,
                                    .labelText = keyField->label,
                                    .validator = orNotEmpty(keyField->validator, AppLocalizations().key()),
                                    .minLines = 1,
                                    .maxLines = 3,
                                    .submitOnEnter = false});
        column->addWidget(_key);
    }
    _value = new CommonTextField({.text = valueField.value,
                                  .labelText = valueField.label,
                                  .validator = orNotEmpty(valueField.validator, AppLocalizations().value()),
                                  .minLines = 1,
                                  .maxLines = 3,
                                  .submitOnEnter = true});
    column->addWidget(_value);
    connect(_value, &CommonTextField::submitted, this, &AddDialog::submit);
    setContent(form);
    auto *confirm = new CommonButton(AppLocalizations().confirm());
    connect(confirm, &QAbstractButton::clicked, this, &AddDialog::submit);
    setActions({confirm});
}

void AddDialog::submit()
{
    // Both checks run before either result is used, so one press validates both fields. Joined in
    // one condition, a bad key would skip the value.
    const bool keyValid = !_key || _key->validate();
    const bool valueValid = _value->validate();
    if (!keyValid || !valueValid)
        return;
    // The result type depends on the form: a plain QString here, a pair below. Callers must read
    // it accordingly.
    if (!_key) {
        finish(_value->text());
        return;
    }
    finish(QVariant::fromValue(std::pair<QString, QString>(_key->text(), _value->text())));
}

// A result of another type, such as an invalid QVariant, gives a pair of two empty strings.
std::pair<QString, QString> AddDialog::pairOf(const QVariant &result)
{
    return result.value<std::pair<QString, QString>>();
}

} // namespace marigold
