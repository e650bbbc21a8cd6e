/*
 * Derives one state from the account, the running flag and the suspend flag, and draws a
 * pill-shaped button with an icon or spinner and a label for it. Each watched change goes through
 * _refresh(), which stores the state and brings text, enabledness, spinner and size into line with
 * it; painting and geometry then work from those stored values. A press either opens the sign-in
 * dialog or schedules a debounced start or stop.
 */
#include "views/dashboard/start_button.h"

#include "actions/setup_action.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/account_providers.h"
#include "providers/runtime_providers.h"
#include "providers/setup_providers.h"
#include "state/container.h"
#include "views/account/mari_account_dialogs.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/controls/state_layer.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace marigold {

namespace {

constexpr double kStartPadding = 16;
constexpr double kStartIconSize = 24;
constexpr double kStartSpinnerSize = 18;
constexpr double kStartIconGap = 8;

// An empty result means that no icon is painted, which leaves the icon's box free for the spinner
// placed over it.
std::optional<CommonIcon> startIconOf(StartButtonState state)
{
    switch (state) {
    case StartButtonState::preparing:
        return std::nullopt; // the spinner
    case StartButtonState::signIn:
        return CommonIcon::login;
    case StartButtonState::paused:
    case StartButtonState::running:
        return CommonIcon::power;
    case StartButtonState::stopped:
        return CommonIcon::bolt;
    }
    return std::nullopt;
}

// A free coroutine with its parameters taken by value, so they live in its frame across the wait.
// The guarded pointer reads null if the button is already gone, and then no dialog is opened.
QCoro::Task<void> signInFromStart(StateContainer *container, QPointer<QWidget> context)
{
    if (context)
        co_await showMariAccountLoginDialog(container, context);
}

} // namespace

// The order of the tests is the rule: an account that is not initialized hides everything else,
// and the suspend flag counts only while started. Logged in with isStart and suspended both true
// gives paused; with isStart false and suspended true it gives stopped.
StartButtonState startButtonStateOf(const MariAccountState &account, bool isStart, bool suspended)
{
    if (!account.initialized)
        return StartButtonState::preparing;
    if (!account.isLoggedIn)
        return StartButtonState::signIn;
    if (isStart)
        return suspended ? StartButtonState::paused : StartButtonState::running;
    return StartButtonState::stopped;
}

QString startButtonText(StartButtonState state)
{
    const AppLocalizations l = currentAppLocalizations();
    switch (state) {
    case StartButtonState::preparing:
        return l.starting();
    case StartButtonState::signIn:
        return l.startAfterLogin();
    case StartButtonState::paused:
        return l.paused();
    case StartButtonState::running:
        return l.disableProxy();
    case StartButtonState::stopped:
        return l.enableProxy();
    }
    return {};
}

StartButton::StartButton(StateContainer &container, QWidget *parent)
    : QAbstractButton(parent)
    , _container(container)
    , _layer(new StateLayer(this))
    , _spinner(new CommonCircleLoading(kStartSpinnerSize, this))
{
    setObjectName(QStringLiteral("startButton"));
    setUpPressable(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] { _handlePressed(); });
    const auto refresh = [this](const auto &, const auto &) { _refresh(); };
    container.watchWith(this, mariAccountStateProvider, refresh);
    container.watchWith(this, isStartProvider, refresh);
    container.watchWith(this, suspendProvider, refresh);
    // A theme change can bring another label font, and the size hint is measured with that font.
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] {
        updateGeometry();
        update();
    });
    _refresh();
}

// Icon, gap and text plus padding on both sides, rounded up and held between the two width limits.
// A text 70.3 wide gives 24 + 8 + 70.3 + 32 = 134.3, so 135; a text 200 wide gives 264, which is
// cut to 220 and leaves the label to be elided.
QSize StartButton::sizeHint() const
{
    const QFontMetricsF metrics(tokens().text.labelLarge.font);
    const double content = kStartIconSize + kStartIconGap + metrics.horizontalAdvance(text());
    const double width = std::clamp(std::ceil(content + 2 * kStartPadding), double(kMinWidth), double(kMaxWidth));
    return {int(width), kHeight};
}

void StartButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), t.radii.floatingButton, t.radii.floatingButton);
    QColor content = t.colors.onPrimaryContainer;
    if (isEnabled()) {
        // A soft shadow under the raised button.
        painter.fillPath(shape.translated(0, 2), QColor(0, 0, 0, t.dark ? 60 : 28));
        painter.fillPath(shape, t.colors.primaryContainer);
    } else {
        painter.fillPath(shape, t.colors.surfaceContainerHigh);
        content = t.colors.onSurfaceVariant;
    }
    // Painted after the background and before icon and label, so the press and hover tint never
    // covers them.
    _layer->paint(painter, shape, content);

    const QFontMetricsF metrics(t.text.labelLarge.font);
    const double textWidth = _textWidth();
    const QRectF iconBox = _iconBox();
    if (const std::optional<CommonIcon> icon = startIconOf(_state))
        paintIcon(painter, iconBox, *icon, content);
    painter.setFont(t.text.labelLarge.font);
    painter.setPen(content);
    // The extra pixel keeps a label that just fits from being elided through rounding.
    const QRectF textBox(iconBox.right() + kStartIconGap, 0, textWidth + 1, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textBox.width()));
}

// Centres the spinner in the icon's box: 18 in 24 leaves 3 on each side. The event argument is not
// used, so _refresh() can pass null.
void StartButton::resizeEvent(QResizeEvent *)
{
    const QRectF box = _iconBox();
    _spinner->move(int(box.center().x() - kStartSpinnerSize / 2), int(box.center().y() - kStartSpinnerSize / 2));
    update();
}

// The width the label really gets: its natural width, or what padding, icon and gap leave over. At
// 220 wide that is at most 156; at 56 the rest would be -8, so it becomes 0.
double StartButton::_textWidth() const
{
    const QFontMetricsF metrics(tokens().text.labelLarge.font);
    return std::max(0.0, std::min(metrics.horizontalAdvance(text()), width() - 2 * kStartPadding - kStartIconSize - kStartIconGap));
}

// Centres icon, gap and label as one group, but never starts left of the padding. With a width of
// 135 and a text of 70.3 the group is 102.3 wide and starts at 16.35.
QRectF StartButton::_iconBox() const
{
    const double start = std::max(kStartPadding, (width() - (kStartIconSize + kStartIconGap + _textWidth())) / 2);
    return {start, (height() - kStartIconSize) / 2, kStartIconSize, kStartIconSize};
}

void StartButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

// Text comes before size, because sizeHint() measures text(). The state comes before both, as the
// label, the enabled flag and the spinner all follow from it.
void StartButton::_refresh()
{
    const MariAccountState &account = _container.read(mariAccountStateProvider);
    _isStart = _container.read(isStartProvider);
    _state = startButtonStateOf(account, _isStart, _container.read(suspendProvider));
    setText(startButtonText(_state));
    setAccessibleName(text());
    setEnabled(_state != StartButtonState::preparing);
    _spinner->setVisible(_state == StartButtonState::preparing);
    resize(sizeHint());
    updateGeometry();
    // resize() sends no event when the size stays the same, yet a new label can still shift the
    // icon's box, so the spinner is placed by a direct call.
    resizeEvent(nullptr);
    update();
}

// The account is read afresh here, while the direction of the switch comes from the stored
// _isStart.
void StartButton::_handlePressed()
{
    const MariAccountState &account = _container.read(mariAccountStateProvider);
    if (!account.initialized)
        return;
    if (!account.isLoggedIn) {
        detachTask(signInFromStart(&_container, QPointer<QWidget>(this)), QStringLiteral("startAfterLogin"));
        return;
    }
    // The values of this press; a later press within the delay replaces them.
    const bool start = !_isStart;
    const bool isInit = !_container.read(initProvider);
    StateContainer *container = &_container;
    // Two quick presses with _isStart unchanged ask for the same target, so they end in one update
    // and not in a start followed by a stop. The callback holds the container and plain values but
    // not the button, which may be gone when the 300 ms are over.
    _container.debouncer().call(
        FunctionTag::updateStatus,
        [container, start, isInit] {
            SetupAction::StatusOptions options;
            options.isInit = isInit;
            options.enableProxyModes = start;
            detachTask(setupAction(*container).updateStatus(start, options), QStringLiteral("updateStatus"));
        },
        kDebounce);
}

} // namespace marigold
