#pragma once

// The dialog that edits the core's five listening ports together: the mixed
// port always, the other four on demand.

#include "common/lifetime.h"
#include "widgets/frame/common_dialog.h"

#include <QCoroTask>
#include <QStringList>

#include <array>
#include <optional>

class QAbstractButton;

namespace marigold {

class AnimationController;
class CommonExpandIcon;
class CommonTextField;
class StateContainer;

inline constexpr int kMinPort = 1024;
inline constexpr int kMaxPort = 49151;

// What a port field says of its text, `label` being the field's own:
// empty, not a number, out of range, or the port of one of the `others`
// (the four other fields, shown or not); none when it may be stored.
[[nodiscard]] std::optional<QString> portFieldError(const QString &text, const QString &label,
                                                    const QStringList &others);

// How much of the extra fields shows, `progress` (0 to 1) into the 200 ms
// of showing them: eased out, anchored at the top.
[[nodiscard]] int revealedHeight(int fullHeight, double progress);

class PortDialog : public CommonDialog {
    Q_OBJECT
public:
    // The fields in the order they show: mixed, port, SOCKS, redirect, transparent proxy.
    static constexpr int kFieldCount = 5;

    // Filled once from the stored ports; later changes do not reach it.
    explicit PortDialog(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] CommonTextField *field(int index) const { return _fields[std::size_t(index)]; }
    [[nodiscard]] bool isExpanded() const { return _expanded; }
    [[nodiscard]] QAbstractButton *moreButton() const { return _more; }
    [[nodiscard]] QAbstractButton *resetButton() const { return _reset; }
    [[nodiscard]] QAbstractButton *submitButton() const { return _submit; }
    // The box of the four extra fields; its height follows the animation.
    [[nodiscard]] QWidget *extraBox() const { return _clip; }

    // Shows or hides the four extra fields; what they hold stays.
    void toggleMore();
    // Stores the five ports and closes when every shown field is valid and
    // every field holds a number; true when it did.
    bool submit();
    // Asks first; a confirmation stores the default ports and closes,
    // whatever the fields hold.
    QCoro::Task<void> reset();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _setExpanded(bool expanded);
    void _validateShown();
    void _applyReveal();
    [[nodiscard]] QStringList _othersOf(int index) const;

    StateContainer &_container;
    std::array<CommonTextField *, kFieldCount> _fields{};
    QWidget *_clip = nullptr;
    QWidget *_extras = nullptr;
    AnimationController *_reveal = nullptr;
    CommonExpandIcon *_arrow = nullptr;
    QAbstractButton *_more = nullptr;
    QAbstractButton *_reset = nullptr;
    QAbstractButton *_submit = nullptr;
    bool _expanded = false;
    Lifetime _life;
};

// Opens the port dialog over the window; it stores on its own.
QCoro::Task<void> showPortDialog(StateContainer *container);
void handleShowPortDialog(StateContainer &container);

} // namespace marigold
