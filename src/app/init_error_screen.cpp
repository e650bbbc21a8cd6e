/*
 * Builds the error page as a fixed title above a scrolling column of text, with a copy button and
 * a notice floating over it. Those two are in no layout: the constructor makes both and then calls
 * _placeFloating, which resizeEvent and copyDetails call again to keep them near the bottom edge.
 * A copy fills the clipboard, shows the notice and leaves a timer to hide it.
 */
#include "app/init_error_screen.h"

#include "common/scheduler.h"
#include "widgets/theme/theme_scope.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr auto kNoticeTime = std::chrono::seconds(2);

// Plain text is forced because a QLabel otherwise guesses the format, and an error holding
// something like <b> would be drawn as markup instead of shown as it is.
QLabel *selectable(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Gives #AARRGGBB, which keeps the alpha in the style sheet: opaque red becomes #ffff0000.
QString css(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

InitErrorScreen::InitErrorScreen(QString error, QString stackTrace, QWidget *parent)
    : QWidget(parent)
    , _error(std::move(error))
    , _stackTrace(std::move(stackTrace))
{
    const Theme &theme = tokens();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new QLabel(QStringLiteral("Init Failed"), this);
    title->setObjectName(QStringLiteral("initErrorTitle"));
    title->setFixedHeight(56);
    title->setContentsMargins(16, 0, 16, 0);
    title->setFont(theme.text.titleLarge.font);
    title->setStyleSheet(QStringLiteral("background:%1;color:%2;").arg(css(theme.colors.error), css(theme.colors.onError)));
    layout->addWidget(title);

    auto *scroll = new QScrollArea(this);
    // The body follows the width of the viewport, so the wrapping labels break their lines there;
    // with the horizontal bar off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    // The bottom margin lets the last lines scroll clear of the floating button: 48 pixels of
    // button and 16 below it make 64, which leaves 24 free.
    column->setContentsMargins(16, 16, 16, 88);
    column->setSpacing(12);

    auto *warning = new QLabel(body);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    column->addWidget(warning);
    QLabel *lead = heading(QStringLiteral("The application encountered a critical error during startup and cannot continue."), body);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addWidget(heading(QStringLiteral("Error Details:"), body));
    QLabel *errorText = selectable(_error, body);
    errorText->setObjectName(QStringLiteral("initErrorText"));
    column->addWidget(errorText);
    column->addWidget(heading(QStringLiteral("Stack Trace:"), body));
    QLabel *stack = selectable(_stackTrace, body);
    stack->setObjectName(QStringLiteral("initErrorStack"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    stack->setFont(mono);
    column->addWidget(stack);
    // Takes up the spare height, so a short error stays at the top instead of being spread over
    // the page.
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // The style's icon is the fallback for when the icon theme has no edit-copy.
    _copy = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy"), style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                            QStringLiteral("Copy Details"), this);
    _copy->setMinimumHeight(48);
    connect(_copy, &QPushButton::clicked, this, &InitErrorScreen::copyDetails);

    _notice = new QLabel(QStringLiteral("Error details copied to clipboard"), this);
    _notice->setContentsMargins(16, 12, 16, 12);
    _notice->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:4px;")
                               .arg(css(theme.colors.inverseSurface), css(theme.colors.onInverseSurface)));
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    _notice->hide();
    _placeFloating();
}

QString InitErrorScreen::details(const QString &error, const QString &stackTrace)
{
    // Both texts go in through one arg call, so a "%2" inside the error stays as it is; chained
    // calls would replace it with the stack trace.
    return QStringLiteral("=== ERROR ===\n%1\n\n=== STACK TRACE ===\n%2").arg(error, stackTrace);
}

void InitErrorScreen::copyDetails()
{
    QGuiApplication::clipboard()->setText(details(_error, _stackTrace));
    _notice->show();
    _notice->raise();
    _placeFloating();
    // The page may be destroyed before the timer fires. The QPointer turns null with the label,
    // and the callback then does nothing.
    QPointer<QLabel> notice = _notice;
    systemScheduler().callLater(kNoticeTime, [notice] {
        if (notice)
            notice->hide();
    });
}

void InitErrorScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeFloating();
}

void InitErrorScreen::_placeFloating()
{
    // In an 800 by 600 page a 140 by 48 button lands at 644, 536. A notice 40 high lands at 16,
    // 480 and ends at 520, 16 pixels above the button.
    const QSize button = _copy->sizeHint().expandedTo(QSize(0, 48));
    _copy->setGeometry(width() - button.width() - 16, height() - button.height() - 16, button.width(), button.height());
    _copy->raise();
    _notice->adjustSize();
    // Leaves 16 pixels on either side; the inner qMax keeps the width from going negative on a
    // page narrower than 32.
    const int noticeWidth = qMin(_notice->sizeHint().width(), qMax(0, width() - 32));
    _notice->setGeometry(16, height() - _notice->sizeHint().height() - 80, noticeWidth, _notice->sizeHint().height());
}

} // namespace marigold
