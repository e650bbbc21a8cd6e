// Every page of the gallery, narrow and wide, read as assistive technology
// reads it: no control a person can press or type into lacks a role, a name
// or a Tab stop.

#include "gallery.h"

#include "widgets/controls/common_button.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace marigold;
using namespace marigold::gallery;

namespace {

// The tests never enter exec(), so events are delivered by hand here. The second call is needed
// because processEvents() alone leaves deleteLater() requests waiting when no event loop is
// running.
void settleWalkedPage()
{
    // Handling one round can post further events or deletions, so there are several; the fixed
    // count also ends the wait for a page that keeps posting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

TEST(AccessibilityWalk, FindsTheControlsThatCannotBeToldApart)
{
    // The root lives on the stack and becomes the parent of every widget added to its layout, so
    // its destructor deletes them all.
    QWidget root;
    auto *column = new QVBoxLayout(&root);
    auto *nameless = new CommonIconButton(CommonIcon::more);
    nameless->setObjectName(QStringLiteral("nameless"));
    column->addWidget(nameless);
    auto *editor = new QTextEdit;
    editor->setObjectName(QStringLiteral("editor"));
    column->addWidget(editor);
    auto *unreachable = new CommonButton(QStringLiteral("Only by mouse"));
    unreachable->setObjectName(QStringLiteral("unreachable"));
    // ClickFocus lacks the Tab bit, and the button has a text, so the missing Tab stop is its only
    // expected gap.
    unreachable->setFocusPolicy(Qt::ClickFocus);
    column->addWidget(unreachable);
    // As nameless as the first button, but hidden, so it must not be reported; counting it would
    // make four gaps.
    auto *hidden = new CommonIconButton(CommonIcon::add);
    column->addWidget(hidden);
    hidden->hide();
    auto *named = new CommonIconButton(CommonIcon::add);
    // A tooltip alone has to be enough for a name, as this button shows only an icon.
    named->setToolTip(QStringLiteral("Add"));
    column->addWidget(named);
    root.show();
    settleWalkedPage();

    const QStringList gaps = accessibilityGaps(&root);
    const QString all = gaps.join(QLatin1Char('\n'));
    // The exact count catches false reports about the hidden and the named button, while the loop
    // below finds the three expected gaps in any order.
    EXPECT_EQ(gaps.size(), 3) << all.toStdString();
    for (const char *expected : {"QTextEdit \"editor\": no name", "CommonIconButton \"nameless\": no name",
                                 "CommonButton \"unreachable\": not reached by Tab"})
        EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " in\n" << all.toStdString();
}

TEST(AccessibilityWalk, EveryGalleryPageNamesEveryControl)
{
    setAnimationFactor(0);
    const QList<GalleryPage> pages = galleryPages();
    // An empty or badly shortened list would let the loops pass without checking much.
    ASSERT_GT(pages.size(), 20);
    for (const auto &[mode, width] : {std::pair{ViewMode::mobile, 600}, std::pair{ViewMode::desktop, 1000}}) {
        for (const GalleryPage &page : pages) {
            SCOPED_TRACE(page.name.toStdString() + " at " + std::to_string(width));
            std::unique_ptr<QWidget> root(showPage(page, {mode, QSize(width, 720), false}));
            settleWalkedPage();
            const QStringList gaps = accessibilityGaps(root.get());
            EXPECT_TRUE(gaps.isEmpty()) << gaps.join(QLatin1Char('\n')).toStdString();
            // The page is destroyed before the next is built, and the settling after it clears the
            // deletions it left pending.
            root.reset();
            settleWalkedPage();
        }
    }
    setAnimationFactor(1);
}
