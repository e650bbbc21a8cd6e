#pragma once

// The gallery's pages. Each page file registers itself with one line:
//   static const GalleryEntry kEntry{"dialogs", 40, &buildDialogs, &openDialogs};

#include "models/enums.h"
#include "state/container.h"
#include "widgets/paint/icons.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace marigold::gallery {

struct GalleryContext {
    ViewMode viewMode = ViewMode::desktop;
    QSize size;
    bool dark = false;
};

struct GalleryPage {
    QString name;
    int order = 0;
    // Makes the page's widget tree.
    std::function<QWidget *(const GalleryContext &)> build;
    // Runs once the page is shown at its size: opens a sheet, a dialog.
    std::function<void(QWidget *root, const GalleryContext &)> open;
};

struct GalleryEntry {
    GalleryEntry(QString name, int order, std::function<QWidget *(const GalleryContext &)> build,
                 std::function<void(QWidget *root, const GalleryContext &)> open = {});
};

// Every registered page, in order.
[[nodiscard]] QList<GalleryPage> galleryPages();

// Builds the page at a size, shows it and lets it open what it opens.
QWidget *showPage(const GalleryPage &page, const GalleryContext &context, QWidget *parent = nullptr);

// Walks the accessibility tree under `root` as assistive technology reads it
// and lists every control a person can press or type into that has no role,
// no name, or cannot be reached with Tab: one line each, empty when none.
[[nodiscard]] QStringList accessibilityGaps(QWidget *root);

// Keeps a screen's state container until the screen is gone: made after the
// screen's widgets and parented to their root, it is deleted after them.
class ContainerHolder : public QObject {
public:
    explicit ContainerHolder(QObject *owner) : QObject(owner) {}
    StateContainer container;
};

// Helpers the pages share.
// An icon button named (its tool tip) as a page of the application names it.
QWidget *namedIconButton(CommonIcon icon, const QString &name);
QWidget *sampleList(int rows, const QString &prefix);
// The content in a vertical scroll area of the kit.
QWidget *scrolled(QWidget *content);
QWidget *homeScaffold(const QString &title, QWidget *body);
// A section title in the primary colour.
QLabel *caption(const QString &text);
// Puts the focus on the widget as a Tab would, so its focus ring shows.
void showKeyboardFocus(QWidget *target);
// The page's widget named "keyboard-focus" gets the focus that way.
void focusMarked(QWidget *root, const GalleryContext &context);

} // namespace marigold::gallery
