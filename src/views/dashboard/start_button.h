#pragma once

// The dashboard's floating button that starts and stops the proxy.

#include "models/mari_account.h"

#include <QAbstractButton>

#include <chrono>

namespace marigold {

class StateContainer;
class StateLayer;
class CommonCircleLoading;

// What the button offers, in the order the conditions are tried.
enum class StartButtonState { preparing, signIn, paused, running, stopped };

[[nodiscard]] StartButtonState startButtonStateOf(const MariAccountState &account, bool isStart, bool suspended);
[[nodiscard]] QString startButtonText(StartButtonState state);

class StartButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{300};
    static constexpr int kMinWidth = 56;
    static constexpr int kMaxWidth = 220;
    static constexpr int kHeight = 56;

    explicit StartButton(StateContainer &container, QWidget *parent = nullptr);

    [[nodiscard]] StartButtonState state() const { return _state; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _handlePressed();
    [[nodiscard]] double _textWidth() const;
    [[nodiscard]] QRectF _iconBox() const;

    StateContainer &_container;
    StateLayer *_layer;
    CommonCircleLoading *_spinner;
    StartButtonState _state = StartButtonState::preparing;
    // As last drawn: a press decides from what the user saw.
    bool _isStart = false;
};

} // namespace marigold
