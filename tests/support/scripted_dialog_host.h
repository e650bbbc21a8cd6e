#pragma once

#include "common/completer.h"
#include "platform/dialog_host.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace marigold::test {

// Stands in for the window: records every dialog and short message, and
// answers dialogs from a script of button labels (none: dismissed). A dialog
// asked for with the script empty stays open until press() or dismiss().
class ScriptedDialogHost final : public DialogHost {
public:
    bool context = true;
    QList<DialogRequest> dialogs;
    QStringList notices;
    QList<std::optional<QString>> script;
    // The dialogs of the UI kit handed over, kept until the host goes.
    std::vector<std::unique_ptr<QWidget>> widgets;

    [[nodiscard]] bool hasContext() const override { return context; }

    QCoro::Task<std::optional<QVariant>> showDialog(DialogRequest request) override
    {
        dialogs.append(request);
        if (request.dialog)
            widgets.emplace_back(request.dialog);
        if (!script.isEmpty())
            co_return answer(request, script.takeFirst());
        Completer<std::optional<QVariant>> open;
        _open.append({request, open});
        co_return co_await open;
    }

    void showNotifier(const QString &text, std::optional<NotifierAction>) override { notices.append(text); }

    [[nodiscard]] int openCount() const { return int(_open.size()); }
    void press(const QString &label) { _close(label); }
    void dismiss() { _close(std::nullopt); }

    // The value of the button with that label; none for a dismissal.
    static std::optional<QVariant> answer(const DialogRequest &request, const std::optional<QString> &label)
    {
        if (!label)
            return std::nullopt;
        for (const DialogButton &button : request.buttons) {
            if (button.label == *label)
                return button.value;
        }
        ADD_FAILURE() << "the dialog \"" << request.title.toStdString() << "\" has no button \""
                      << label->toStdString() << "\"";
        return std::nullopt;
    }

    // The labels of a dialog's buttons, in order.
    static QStringList labels(const DialogRequest &request)
    {
        QStringList out;
        for (const DialogButton &button : request.buttons)
            out.append(button.label);
        return out;
    }

private:
    struct Open {
        DialogRequest request;
        Completer<std::optional<QVariant>> result;
    };

    void _close(const std::optional<QString> &label)
    {
        if (_open.isEmpty()) {
            ADD_FAILURE() << "no dialog is open";
            return;
        }
        Open first = _open.takeFirst();
        first.result.complete(answer(first.request, label));
    }

    QList<Open> _open;
};

} // namespace marigold::test
