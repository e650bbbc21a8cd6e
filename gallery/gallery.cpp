/*
 * Collects the gallery's pages, puts one on screen, and checks it for controls that assistive
 * technology cannot use. Page entries append themselves to one shared list while static objects
 * are being constructed; galleryPages hands out a sorted copy, and showPage turns one of its items
 * into a live widget tree. The accessibility check needs such a shown tree, since it passes over
 * invisible widgets. The remaining functions build sample content for pages and place the keyboard
 * focus, which a page does from its open step, after showing.
 */
#include "gallery.h"

#include "widgets/controls/common_icon_button.h"
#include "widgets/frame/route.h"
#include "widgets/frame/scaffold.h"
#include "widgets/theme/scroll_behavior.h"
#include "widgets/theme/theme_scope.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace marigold::gallery {

namespace {

QList<GalleryPage> &registry()
{
    // A function-local static is constructed on first use. Entries in other source files register
    // during static initialisation, whose order across files is not fixed, so a plain global might
    // not exist yet.
    static QList<GalleryPage> pages;
    return pages;
}

// A two-line row of sample text, painted in the theme's colours.
class SampleRow : public QWidget {
public:
    SampleRow(QString title, QString subtitle) : _title(std::move(title)), _subtitle(std::move(subtitle))
    {
        // 64 is the 40-pixel circle with 12 above and below it.
        setFixedHeight(64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme &t = tokens();
        const QRectF circle(16, 12, 40, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.colors.primaryContainer);
        painter.drawEllipse(circle);
        painter.setPen(t.colors.onPrimaryContainer);
        painter.setFont(t.text.titleMedium.font);
        painter.drawText(circle, Qt::AlignCenter, _title.left(1));
        painter.setPen(t.colors.onSurface);
        painter.setFont(t.text.bodyLarge.font);
        // The text starts at 72: 16 of margin, the 40-pixel circle and 16 of space. Taking 88 off
        // the width leaves 16 free on the right. The title fills 10 to 34 and the subtitle 34 to
        // 54.
        painter.drawText(QRectF(72, 10, width() - 88, 24), Qt::AlignLeft | Qt::AlignVCenter, _title);
        painter.setPen(t.colors.onSurfaceVariant);
        painter.setFont(t.text.bodyMedium.font);
        painter.drawText(QRectF(72, 34, width() - 88, 20), Qt::AlignLeft | Qt::AlignVCenter, _subtitle);
    }

private:
    QString _title;
    QString _subtitle;
};

// Pressed or typed into by a person: it takes the focus from Tab, or it
// can be pressed. Routes take the focus only to hear Escape, and scroll
// areas to scroll: they hold controls, they are none.
bool isInteractive(const QWidget *widget, QAccessibleInterface *iface)
{
    if (!widget->isVisible() || !widget->isEnabled() || qobject_cast<const Route *>(widget))
        return false;
    // Text editors such as QTextEdit are scroll areas too; the editable text interface is what
    // keeps them in the check.
    if (qobject_cast<const QAbstractScrollArea *>(widget) && !iface->editableTextInterface())
        return false;
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    // A control that can be pressed but takes no Tab focus gets through here, which is how
    // collectGaps comes to report it as not reached by Tab.
    const QAccessibleActionInterface *actions = iface->actionInterface();
    return actions && (actions->actionNames().contains(QAccessibleActionInterface::pressAction()) ||
                       actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(widget->objectName());
    // Where it is: the nearest part of the kit around it.
    for (const QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        // A class without Q_OBJECT reports the name of its nearest base that has it, so such a
        // class is never named here.
        const QString kind = QString::fromLatin1(p->metaObject()->className());
        if (kind.startsWith(QLatin1String("marigold::"))) {
            text += QStringLiteral(" in %1").arg(kind);
            break;
        }
    }
    return text;
}

void collectGaps(QAccessibleInterface *iface, QStringList &gaps, QSet<QAccessibleInterface *> &seen)
{
    if (!iface || !iface->isValid() || seen.contains(iface))
        return;
    // Marked before its children are visited, so an interface met again by another path is neither
    // reported twice nor walked forever.
    seen.insert(iface);
    // An interface may stand for something that is no widget, such as an item in a view. It is not
    // judged, but its children are still walked.
    auto *widget = qobject_cast<QWidget *>(iface->object());
    if (widget && isInteractive(widget, iface)) {
        QStringList missing;
        const QAccessible::Role role = iface->role();
        // Client is the role Qt gives a plain widget by default, so it counts as having none.
        if (role == QAccessible::NoRole || role == QAccessible::Client)
            missing.append(QStringLiteral("no role"));
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            missing.append(QStringLiteral("no name"));
        // A widget with a focus proxy hands its focus on to another one, so it needs no Tab stop
        // itself.
        if (!(widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
            missing.append(QStringLiteral("not reached by Tab"));
        if (!missing.isEmpty())
            gaps.append(QStringLiteral("%1: %2").arg(describe(widget), missing.join(QStringLiteral(", "))));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectGaps(iface->child(i), gaps, seen);
}

} // namespace

QStringList accessibilityGaps(QWidget *root)
{
    QStringList gaps;
    QSet<QAccessibleInterface *> seen;
    collectGaps(QAccessible::queryAccessibleInterface(root), gaps, seen);
    return gaps;
}

GalleryEntry::GalleryEntry(QString name, int order, std::function<QWidget *(const GalleryContext &)> build,
                           std::function<void(QWidget *, const GalleryContext &)> open)
{
    registry().append({std::move(name), order, std::move(build), std::move(open)});
}

QList<GalleryPage> galleryPages()
{
    // Sorting works on a copy, so the registry keeps its order of registration. The stable sort
    // lets pages with equal order stay in that sequence.
    QList<GalleryPage> pages = registry();
    std::stable_sort(pages.begin(), pages.end(), [](const auto &a, const auto &b) { return a.order < b.order; });
    return pages;
}

QWidget *showPage(const GalleryPage &page, const GalleryContext &context, QWidget *parent)
{
    QWidget *root = page.build(context);
    // setParent hides the widget, so show() has to come later. Without a parent the page is a
    // window of its own, and the caller must delete it.
    root->setParent(parent);
    root->resize(context.size);
    root->show();
    // Lets pending layout and show events run, so open finds the page laid out at its size. The
    // second call does the same for what open brought up.
    QCoreApplication::processEvents();
    if (page.open)
        page.open(root, context);
    QCoreApplication::processEvents();
    return root;
}

QWidget *sampleList(int rows, const QString &prefix)
{
    static const QStringList kSubtitles{QStringLiteral("Rule-based routing"), QStringLiteral("Updated 5 minutes ago"),
                                        QStringLiteral("3 nodes, 42 ms"), QStringLiteral("Direct connection")};
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    // Numbers start at 1 and the four subtitles repeat: row 5 has i = 4, and 4 % 4 takes the first
    // one again.
    for (int i = 0; i < rows; ++i)
        column->addWidget(new SampleRow(QStringLiteral("%1 %2").arg(prefix).arg(i + 1), kSubtitles[i % kSubtitles.size()]));
    column->addStretch(1);
    return scrolled(content);
}

QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches the content's background filling on.
    content->setAutoFillBackground(false);
    BaseScrollBehavior::apply(area);
    return area;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    followTextStyle(label, themedStyle(&TextTheme::titleSmall, &SchemeColors::primary));
    return label;
}

QWidget *namedIconButton(CommonIcon icon, const QString &name)
{
    auto *button = new CommonIconButton(icon);
    button->setToolTip(name);
    return button;
}

QWidget *homeScaffold(const QString &title, QWidget *body)
{
    return new CommonScaffold(body, {.title = title,
                                     .actions = {namedIconButton(CommonIcon::refresh, QStringLiteral("Refresh")),
                                                 namedIconButton(CommonIcon::more, QStringLiteral("More"))}});
}

void showKeyboardFocus(QWidget *target)
{
    // Null is accepted because focusMarked passes on whatever findChild returns, which is null on
    // a page without a marked widget.
    if (!target)
        return;
    // A widget holds the keyboard focus only while its window is active, so the window is
    // activated first. The Tab reason tells the widget that the focus came from the keyboard.
    target->window()->activateWindow();
    QApplication::setActiveWindow(target->window());
    target->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void focusMarked(QWidget *root, const GalleryContext &)
{
    showKeyboardFocus(root->findChild<QWidget *>(QStringLiteral("keyboard-focus")));
}

} // namespace marigold::gallery
