/*
 * Builds a scrolling page of a header, a description and a section of two rows, and rebuilds its
 * contents when the language changes. The header sits inside a button that counts clicks: each
 * click runs handleTap, and a full series calls back into the page, which writes the setting
 * through the state container and shows a notice. The count lives in the button together with one
 * pending scheduled call that clears it after a pause. Colours are read while painting, whereas
 * texts are fixed when the widgets are built.
 */
#include "views/about/about_view.h"

#include "actions/dialog_service.h"
#include "common/app_info.h"
#include "common/scheduler.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "state/container.h"
#include "views/common/app_setting_fields.h"
#include "views/common/diagnostic_logs.h"
#include "views/common/setting_row.h"
#include "widgets/controls/icon_view.h"
#include "widgets/controls/key_activation.h"
#include "widgets/controls/state_layer.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/theme/theme_scope.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace marigold {

// The layout makes the child a Qt child of the detector, so it is deleted along with it. The
// scheduler is held by reference and must outlive the detector.
DeveloperModeDetector::DeveloperModeDetector(QWidget *child, Scheduler &scheduler, std::function<void()> onEnable,
                                             QWidget *parent)
    : QAbstractButton(parent)
    , _child(child)
    , _scheduler(scheduler)
    , _onEnable(std::move(onEnable))
    , _layer(new StateLayer(this))
{
    setObjectName(QStringLiteral("developerModeDetector"));
    setFocusPolicy(Qt::TabFocus);
    // The child only shows; every press is the detector's.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_child);
    connect(this, &QAbstractButton::clicked, this, &DeveloperModeDetector::handleTap);
}

DeveloperModeDetector::~DeveloperModeDetector()
{
    // The scheduled call captures this, so it must not run once the detector is gone.
    if (_reset)
        _reset->cancel();
}

// The deadline moves with each tap, so only the gaps count: taps at 0, 900, 1800, 2700 and 3600 ms
// fire on the last one, though the series takes longer than kPause. With a gap of 1200 ms the
// counter is cleared after 1000 ms and the next tap counts as the first.
void DeveloperModeDetector::handleTap()
{
    ++_count;
    if (_count < kTaps) {
        // Without this, the call left by an earlier tap would clear the count in the middle of a
        // running series.
        if (_reset)
            _reset->cancel();
        _reset = _scheduler.callLater(kPause, [this] { _resetCounter(); });
        return;
    }
    if (_onEnable)
        _onEnable();
    // Also drops the call that the fourth tap left pending, so a sixth tap counts as the first of
    // a new series.
    _resetCounter();
}

void DeveloperModeDetector::_resetCounter()
{
    _count = 0;
    if (_reset) {
        _reset->cancel();
        _reset.reset();
    }
}

QSize DeveloperModeDetector::sizeHint() const
{
    return _child->sizeHint();
}

QSize DeveloperModeDetector::minimumSizeHint() const
{
    return _child->minimumSizeHint();
}

void DeveloperModeDetector::paintEvent(QPaintEvent *)
{
    // QAbstractButton leaves paintEvent pure virtual. Only the state layer is drawn here, since
    // the child paints itself.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &t = tokens();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
    // No tint: the header does not advertise the taps, only the keyboard's ring shows.
    _layer->paint(painter, shape, Qt::transparent);
}

namespace {

constexpr int kAboutIconExtent = 64;
constexpr int kAboutIconMargin = 12;
constexpr int kAboutHeaderGap = 16;

QLabel *aboutLabel(const QString &text, TextStyle TextTheme::*role, bool wrap = false)
{
    auto *label = new QLabel(text);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    followTextStyle(label, themedStyle(role));
    return label;
}

// The application's icon. Its artwork is one dark shape, drawn here in the
// theme's primary colour so that it reads in the dark theme too.
class AboutIcon : public QWidget {
public:
    AboutIcon()
        : _image(QPixmap(QStringLiteral(":/assets/images/icon/status_1.png"))
                     .scaled(kAboutIconExtent, kAboutIconExtent, Qt::KeepAspectRatio, Qt::SmoothTransformation))
    {
        // 64 + 2 * 12 gives a square of 88.
        setFixedSize(kAboutIconExtent + 2 * kAboutIconMargin, kAboutIconExtent + 2 * kAboutIconMargin);
        followThemeChanges(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Tinted at each paint rather than once, so the colour is the one the theme has at that
        // moment.
        QPixmap tinted(_image.size());
        tinted.fill(Qt::transparent);
        {
            QPainter tint(&tinted);
            tint.drawPixmap(0, 0, _image);
            // SourceIn keeps the alpha already in the pixmap and replaces the colour: a half
            // transparent edge pixel becomes half transparent primary, and the empty ground stays
            // empty.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), tokens().colors.primary);
        }
        QPainter painter(this);
        // Scaling keeps the aspect ratio, so the image may be smaller than 64 on one side: one 48
        // high starts at (88 - 48) / 2 = 20.
        painter.drawPixmap((width() - tinted.width()) / 2, (height() - tinted.height()) / 2, tinted);
    }

private:
    QPixmap _image;
};

// The icon beside the name and version; the two go onto two lines when the
// page is too narrow for both.
class AboutHeader : public QWidget {
public:
    AboutHeader()
    {
        auto *icon = new AboutIcon;
        _texts = new QWidget;
        auto *column = new QVBoxLayout(_texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *name = aboutLabel(QString::fromLatin1(kAppName), &TextTheme::headlineSmall);
        name->setObjectName(QStringLiteral("aboutName"));
        auto *version = aboutLabel(packageInfoOfThisBuild().version, &TextTheme::labelLarge);
        version->setObjectName(QStringLiteral("aboutVersion"));
        column->addWidget(name);
        column->addWidget(version);
        _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(kAboutHeaderGap);
        _box->addWidget(icon, 0, Qt::AlignLeft | Qt::AlignVCenter);
        _box->addWidget(_texts, 1, Qt::AlignLeft | Qt::AlignVCenter);
        // The width taken by everything but the texts: 64 + 24 + 16 = 104. It must follow any
        // change to the icon's size or the gap.
        _wide = kAboutIconExtent + 2 * kAboutIconMargin + kAboutHeaderGap;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // With texts 200 wide the header stacks below 304 and stays in one line from 304 on. The
        // sum does not depend on the present direction, so the choice cannot flip back and forth
        // at one width.
        const auto direction =
            width() < _wide + _texts->sizeHint().width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_box->direction() != direction)
            _box->setDirection(direction);
    }

private:
    QBoxLayout *_box;
    QWidget *_texts;
    int _wide;
};

QWidget *aboutPadded(QWidget *child, const QMargins &margins)
{
    auto *frame = new QWidget;
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(margins);
    box->setSpacing(0);
    box->addWidget(child);
    return frame;
}

} // namespace

AboutView::AboutView(StateContainer &container, QWidget *parent)
    : AboutView(container, generateListView(QList<QWidget *>{}), parent)
{
}

// The public constructor makes the list first, so that the same pointer can go to the base class
// and into _list. The title is a function that looks up the current language whenever it is
// called.
AboutView::AboutView(StateContainer &container, QScrollArea *list, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().about(); }, list, {}, parent), _container(container), _list(list)
{
    setObjectName(QStringLiteral("aboutView"));
    _build();
}

// Makes every widget anew, so after a language change detector() returns another object, whose
// count starts at zero.
void AboutView::_build()
{
    const AppLocalizations t = currentAppLocalizations();
    auto *header = new AboutHeader;
    _detector = new DeveloperModeDetector(header, _container.scheduler(), [this] { _enableDeveloperMode(); });
    // The detector has no text of its own, so assistive tools get the name and version from here.
    _detector->setAccessibleName(QString::fromLatin1(kAppName) + QLatin1Char(' ') + packageInfoOfThisBuild().version);

    auto *tile = new QWidget;
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(24);
    column->addWidget(_detector);
    auto *description = aboutLabel(t.marigoldDescription(), &TextTheme::bodySmall, true);
    description->setObjectName(QStringLiteral("aboutDescription"));
    column->addWidget(description);

    auto *website = new ListItem({.title = t.officialWebsite(),
                                  .trailing = new CommonIconView(CommonIcon::openInNew),
                                  .onTap = [] { detachTask(dialogService().openUrl(), QStringLiteral("openUrl")); }});
    website->setObjectName(QStringLiteral("about.website"));
    ListItem *logs = diagnosticLogsRow(_container);
    logs->setObjectName(QStringLiteral("about.diagnosticLogs"));

    QList<QWidget *> parts{aboutPadded(tile, {0, 16, 0, 12})};
    parts += generateSection({website, logs}, {.separated = false, .title = t.service()});
    refillList(_list, parts);
}

void AboutView::_enableDeveloperMode()
{
    // Sets the flag rather than toggling it: another five taps leave it on and show the notice
    // again.
    updateAppSetting(_container, [](AppSettingProps &p) { p.developerMode = true; });
    dialogService().showNotifier(currentAppLocalizations().developerModeEnableTip());
}

void AboutView::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _build();
}

} // namespace marigold
