#pragma once

// The title bar's sign of the link to the core; a press offers a restart.

#include "models/enums.h"

#include <QColor>
#include <QWidget>

namespace marigold {

class FadeScaleBox;
class StateContainer;

// The restart question for a status; empty while the core is connecting,
// when a press does nothing.
[[nodiscard]] QString restartPromptOf(CoreStatus status);
// Green moved toward the theme's primary colour, so it sits in the scheme.
[[nodiscard]] QColor harmonizedGreen(const QColor &primary);

class CoreStatusItem : public QWidget {
    Q_OBJECT
public:
    explicit CoreStatusItem(StateContainer &container, QWidget *parent = nullptr);

    // The button of the current status.
    [[nodiscard]] QWidget *button() const { return _button; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    StateContainer &_container;
    FadeScaleBox *_box;
    QWidget *_button = nullptr;
};

} // namespace marigold
