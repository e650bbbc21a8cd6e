/*
 * Frames a body widget to suit the kind of sheet it is shown in. The constructor only stores the
 * title and adopts the body. The layout is made by _build, which runs on the first Polish event or
 * on the first call of sheetType(), whichever comes first, and does its work once. Page and side
 * sheet share a CommonScaffold with an app bar; the bottom sheet stacks a handle, a bar and the
 * body directly.
 */
#include "widgets/frame/adaptive_sheet_scaffold.h"

#include "widgets/accessibility/kit_accessible.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/scaffold.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr double kHandleWidth = 28;
constexpr double kHandleHeight = 4;
constexpr double kHandleTop = 6;
constexpr double kBottomBarHeight = 48;
constexpr double kBottomBarTitleShrink = 4;
constexpr double kBottomGap = 6;

class DragHandle : public QWidget {
public:
    DragHandle()
    {
        setFixedSize(int(kHandleWidth), int(kHandleHeight));
        // Presses go to the widget beneath, as if the handle were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens().colors.onSurfaceVariant);
        // A radius of half the height, 2, makes the ends fully round.
        painter.drawRoundedRect(QRectF(rect()), kHandleHeight / 2, kHandleHeight / 2);
    }
};

} // namespace

AdaptiveSheetScaffold::AdaptiveSheetScaffold(const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent), _title(title), _body(body)
{
    // The body must not be null. It belongs to the scaffold from here, though it joins a layout
    // only in _build.
    _body->setParent(this);
}

// This call fixes the form for good. Asked before the scaffold sits under its provider, it settles
// on a page, and a later move does not change that.
SheetType AdaptiveSheetScaffold::sheetType()
{
    _build();
    return *_type;
}

bool AdaptiveSheetScaffold::event(QEvent *event)
{
    // The form is read once, when the scaffold is first about to be shown
    // (by then it sits under its provider).
    if (event->type() == QEvent::Polish)
        _build();
    return QWidget::event(event);
}

void AdaptiveSheetScaffold::_build()
{
    if (_type)
        return;
    // Set before any widget is made; from then on the guard above turns further calls away.
    _type = SheetProvider::of(this).value_or(SheetType::page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (*_type != SheetType::bottomSheet) {
        const bool page = *_type == SheetType::page;
        QList<QWidget *> actions;
        // A page gets the bar's own back button instead, so _close stays null in that form.
        if (!page) {
            auto *close = new CommonIconButton(CommonIcon::close);
            close->setObjectName(QStringLiteral("closeButton"));
            close->setAccessibleName(QString::fromLatin1(a11y::kCloseLabel));
            connect(close, &QAbstractButton::clicked, this, [this] { safeNestedPop(this); });
            _close = close;
            actions.append(close);
        }
        auto *bar = new CommonAppBar({.title = _title, .centerTitle = true, .automaticLeading = page, .actions = actions});
        _scaffold = new CommonScaffold(_body, {.appBar = bar}, this);
        column->addWidget(_scaffold);
        return;
    }

    // The bottom sheet leaves _scaffold null. Above the body it takes 6 for the gap, 4 for the
    // handle, 48 for the bar and 6 below it, 64 pixels in all.
    auto *handle = new DragHandle;
    handle->setObjectName(QStringLiteral("dragHandle"));
    column->addSpacing(int(kHandleTop));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *close = new CommonIconButton(CommonIcon::close, IconButtonStyle::filledTonal);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QString::fromLatin1(a11y::kCloseLabel));
    connect(close, &QAbstractButton::clicked, this, [this] { safeNestedPop(this); });
    _close = close;
    // Passed as a function of the theme, so the size follows the theme in use when the bar
    // resolves it. A 22 pixel title would become 18. The lower bound is there because QFont needs
    // a pixel size above zero.
    const auto titleStyle = [](const Theme &theme) {
        TextStyle style = theme.text.titleLarge;
        style.font.setPixelSize(std::max(1, style.font.pixelSize() - int(kBottomBarTitleShrink)));
        return style;
    };
    auto *bar = new CommonAppBar({.title = _title,
                                  .centerTitle = true,
                                  .automaticLeading = false,
                                  .actions = {close},
                                  .height = kBottomBarHeight,
                                  .titleStyle = titleStyle,
                                  .transparent = true});
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(4, 0, 4, 0);
    barRow->addWidget(bar);
    column->addLayout(barRow);
    column->addSpacing(int(kBottomGap));
    // The stretch gives the body all the height that the fixed parts leave.
    column->addWidget(_body, 1);
}

} // namespace marigold
