/*
 * Shows the core's state as a pill-shaped button and restarts the core when it is clicked and the
 * user agrees. A change of status, theme or language leads to one refresh, which reads the current
 * status and builds a whole new pill instead of altering the old one. The pill's click starts a
 * task that picks the question for the status it was built with, waits for the answer and then
 * calls the restart. While the core is connecting there is no question, so a click does nothing.
 */
#include "views/dashboard/core_status_item.h"

#include "actions/core_action.h"
#include "actions/dialog_service.h"
#include "common/color/hct.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "widgets/controls/circle_loading.h"
#include "widgets/controls/state_layer.h"
#include "widgets/effects/switchers.h"
#include "widgets/paint/icons.h"
#include "widgets/theme/theme_scope.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>
#include <optional>

namespace marigold {

namespace {

constexpr double kPillHeight = 32;
constexpr double kPillIconSize = 20;
constexpr double kPillPadding = 12;
constexpr double kPillGap = 8;

// A compact filled button: an icon (or a spinner) and an optional text.
class StatusPill : public QAbstractButton {
public:
    // No icon means a spinner takes its place. An empty text gives a round button with only the
    // lead in it. Colours are fixed here, so a theme change needs a new pill.
    StatusPill(std::optional<CommonIcon> icon, const QString &text, QColor fill, QColor content)
        : _icon(icon), _fill(std::move(fill)), _content(std::move(content)), _layer(new StateLayer(this))
    {
        setUpPressable(this);
        setText(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (!icon) {
            // A square as high as one line of body text.
            const double side = std::ceil(QFontMetricsF(tokens().text.bodyMedium.font).height());
            _spinner = new CommonCircleLoading(side, this);
            // Lets clicks on the spinner through to the button underneath.
            _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        if (text().isEmpty())
            return {int(kPillHeight), int(kPillHeight)};
        // Padding on both sides, the lead, the gap and the text: with an icon and a text 60 wide
        // that is 24 + 20 + 8 + 60 = 112. Rounded up, so the last letter is not cut.
        const double textWidth = QFontMetricsF(tokens().text.labelLarge.font).horizontalAdvance(text());
        return {int(std::ceil(2 * kPillPadding + _leadSize() + kPillGap + textWidth)), int(kPillHeight)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The spinner is a child widget and not painted here, so it has to be moved to the box
        // where an icon would be drawn.
        if (_spinner)
            _spinner->move(int(_leadBox().x()), int(_leadBox().y()));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, _fill);
        // Painted over the fill but under the icon and text, so the hover or press tint does not
        // cover them.
        _layer->paint(painter, shape, _content);
        if (_icon)
            paintIcon(painter, _leadBox(), *_icon, _content);
        if (text().isEmpty())
            return;
        painter.setFont(tokens().text.labelLarge.font);
        painter.setPen(_content);
        painter.drawText(QRectF(_leadBox().right() + kPillGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

private:
    [[nodiscard]] double _leadSize() const { return _spinner ? _spinner->width() : kPillIconSize; }
    [[nodiscard]] QRectF _leadBox() const
    {
        const double side = _leadSize();
        // Alone, the lead is centred: 20 in a width of 32 starts at 6. With a text it starts at
        // the padding, 12.
        const double x = text().isEmpty() ? (width() - side) / 2 : kPillPadding;
        return {x, (height() - side) / 2, side, side};
    }

    std::optional<CommonIcon> _icon;
    QColor _fill;
    QColor _content;
    StateLayer *_layer;
    CommonCircleLoading *_spinner = nullptr;
};

// Works on values copied at the click, so it does not need the pill, which a status change can
// replace while the question is open.
QCoro::Task<void> restartCoreAfterAsking(StateContainer *container, CoreStatus status)
{
    const QString prompt = restartPromptOf(status);
    if (prompt.isEmpty())
        co_return;
    const MessageOptions options; // named first: g++ 12 and temporaries inside co_await
    const std::optional<bool> confirmed = co_await dialogService().showMessage(prompt, options);
    // A question closed without an answer counts as no.
    if (confirmed.value_or(false))
        co_await coreAction(*container).restartCore();
}

} // namespace

QString restartPromptOf(CoreStatus status)
{
    switch (status) {
    case CoreStatus::connected:
        return currentAppLocalizations().forceRestartCoreTip();
    case CoreStatus::disconnected:
        return currentAppLocalizations().restartCoreTip();
    case CoreStatus::connecting:
        break;
    }
    // Reached while connecting; the empty text tells the caller not to ask.
    return {};
}

// Shifts a fixed green toward the primary hue by half their distance, at most 15 degrees, so it
// suits the theme and still reads as green. Were the green at hue 140, a primary at 160 would give
// 150 and one at 260 would give 155. Chroma and tone stay the green's own.
QColor harmonizedGreen(const QColor &primary)
{
    using namespace color;
    const Hct green = Hct::fromArgb(0xFF4CAF50u);
    const Hct towards = Hct::fromArgb(primary.rgba());
    // The distance along the shorter arc, from 0 to 180: hues 350 and 10 are 20 apart, not 340.
    const double difference = 180.0 - std::abs(std::abs(green.hue() - towards.hue()) - 180.0);
    const double rotation = std::min(difference * 0.5, 15.0);
    // Turn the short way round toward the primary hue.
    const double delta = std::fmod(towards.hue() - green.hue() + 360.0, 360.0) <= 180.0 ? rotation : -rotation;
    // Adding 360 first keeps the value positive, since fmod keeps the sign: 5 - 15 becomes 350 and
    // not -10.
    const double hue = std::fmod(green.hue() + delta + 360.0, 360.0);
    return QColor::fromRgba(Hct::from(hue, green.chroma(), green.tone()).toArgb());
}

CoreStatusItem::CoreStatusItem(StateContainer &container, QWidget *parent)
    : QWidget(parent), _container(container), _box(new FadeScaleBox(nullptr, Qt::AlignRight | Qt::AlignVCenter, this))
{
    setObjectName(QStringLiteral("coreStatusItem"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_box);
    // Both values passed in are ignored, because _refresh reads the status itself; that lets every
    // trigger share one path.
    container.watchWith(this, coreStatusProvider, [this](const CoreStatus &, const CoreStatus &) { _refresh(); });
    connect(&ThemeScope::instance(), &ThemeScope::changed, this, [this] { _refresh(); });
    _refresh();
}

void CoreStatusItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pill holds finished texts, so a new language needs a new pill.
    if (event->type() == QEvent::LanguageChange)
        _refresh();
}

void CoreStatusItem::_refresh()
{
    const CoreStatus status = _container.read(coreStatusProvider);
    const AppLocalizations l = currentAppLocalizations();
    const SchemeColors &c = tokens().colors;
    StatusPill *pill = nullptr;
    switch (status) {
    case CoreStatus::connected:
        // This pill has no text, so its accessible name and tooltip are what name it.
        pill = new StatusPill(CommonIcon::check, {}, harmonizedGreen(c.primary), Qt::white);
        pill->setAccessibleName(l.coreStatus());
        break;
    case CoreStatus::connecting:
        pill = new StatusPill(std::nullopt, l.connecting(), c.secondaryContainer, c.onSecondaryContainer);
        pill->setAccessibleName(l.connecting());
        break;
    case CoreStatus::disconnected:
        pill = new StatusPill(CommonIcon::replay, l.disconnected(), c.errorContainer, c.onErrorContainer);
        pill->setAccessibleName(l.disconnected());
        break;
    }
    pill->setObjectName(QStringLiteral("coreStatusButton"));
    pill->setToolTip(l.coreStatus());
    StateContainer *container = &_container;
    // The status is captured as it was when the pill was built, so the question matches what the
    // pill showed when clicked.
    connect(pill, &QAbstractButton::clicked, this, [container, status] {
        detachTask(restartCoreAfterAsking(container, status), QStringLiteral("restartCore"));
    });
    _button = pill;
    _box->setChild(pill, QVariant::fromValue(int(status)));
    // The pills differ in width, from 32 for the bare check to more with a text, so the minimum is
    // set anew with each one.
    setMinimumSize(pill->sizeHint());
}

} // namespace marigold
