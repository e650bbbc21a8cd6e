/*
 * Lets a test drive a settings page with mouse clicks and read back what it shows. A test hands
 * its page to show() first, since the lookups go through `root`, which is null until then. Rows
 * are tapped by object name, while dialog options and buttons are chosen by their text; each click
 * is followed by settleScreen(), so the next lookup sees the result. A helper that finds nothing
 * records a test failure and returns, but the calling test continues.
 */
#pragma once

// A configuration screen shown in a navigator over the real settings cells,
// with the stand-in core's setup around them, English texts and animations off.

#include "l10n/app_localizations.h"
#include "providers/runtime_providers.h"
#include "providers/view_providers.h"
#include "support/setup_harness.h"
#include "views/common/setting_row.h"
#include "views/config/config_rows.h"
#include "widgets/controls/common_switch.h"
#include "widgets/frame/common_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/options_dialog.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/list_tile.h"
#include "widgets/theme/animation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace marigold::test {

// Widgets dropped with deleteLater() are removed only by the explicit DeferredDelete pass; without
// it, lookups could still find a closed page.
inline void settleScreen()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct ConfigScreen : SetupHarness {
    explicit ConfigScreen(Options options = Options{.signedIn = false}, int width = 1000)
        : SetupHarness(std::move(options))
    {
        setAnimationFactor(0);
        AppLocalizations::load(Locale{QStringLiteral("en"), QString(), std::nullopt});
        // Kept equal to the window size, so that code reading the provider and the real layout
        // agree; pass a smaller `width` to test a narrow screen.
        container.set(viewSizeProvider, QSizeF(width, 720));
        window.resize(width, 720);
    }
    ~ConfigScreen()
    {
        // Deleted while the container still exists, and settled so that deferred deletions finish
        // before it goes. Null, and harmless, if show() was never called.
        delete root;
        settleScreen();
        setAnimationFactor(1);
    }

    // Shows the page as the navigator's first.
    template<typename Page>
    Page *show(Page *page)
    {
        root = new Navigator(page, &window);
        root->resize(window.size());
        window.show();
        settleScreen();
        return page;
    }

    // The row with that object name anywhere in the window (the top page's first).
    [[nodiscard]] ListItem *row(const QString &name)
    {
        // The top route comes first because a covered page may have a row of the same name.
        QWidget *scope = root->topRoute() ? static_cast<QWidget *>(root->topRoute()) : &window;
        auto *part = scope->findChild<QWidget *>(name);
        if (!part)
            part = window.findChild<QWidget *>(name);
        // A SettingRow wraps its list item, so it is unwrapped; any other widget, or none, gives
        // null.
        if (auto *setting = qobject_cast<SettingRow *>(part))
            return setting->item();
        return qobject_cast<ListItem *>(part);
    }

    void tap(const QString &name)
    {
        ListItem *item = row(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(item->tile(), Qt::LeftButton);
        settleScreen();
    }

    // The value the row's switch shows.
    [[nodiscard]] bool switchOf(const QString &name)
    {
        ListItem *item = row(name);
        // ASSERT needs a function returning void, so failures are recorded with EXPECT and the
        // result falls back to false.
        EXPECT_NE(item, nullptr) << name.toStdString();
        if (!item)
            return false;
        auto *toggle = item->findChild<CommonSwitch *>();
        EXPECT_NE(toggle, nullptr) << name.toStdString();
        return toggle && toggle->value();
    }

    [[nodiscard]] CommonDialog *topDialog() const
    {
        auto *route = qobject_cast<DialogRoute *>(root->topRoute());
        return route ? route->dialog() : nullptr;
    }

    template<typename Page>
    [[nodiscard]] Page *topPage() const
    {
        return root->topRoute() ? root->topRoute()->findChild<Page *>() : nullptr;
    }

    // Chooses the option with the text in the open options dialog.
    void choose(const QString &text)
    {
        auto *dialog = qobject_cast<OptionsDialog *>(topDialog());
        ASSERT_NE(dialog, nullptr);
        for (OptionRow *option : dialog->rows()) {
            if (option->text() == text) {
                QTest::mouseClick(option, Qt::LeftButton);
                settleScreen();
                // Returns at once: the click may have closed the dialog and settling may have
                // deleted it along with the rows being looped over.
                return;
            }
        }
        ADD_FAILURE() << "no option " << text.toStdString();
    }

    // Presses the dialog's button with that label.
    void press(const QString &label)
    {
        CommonDialog *dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        for (QWidget *action : dialog->actionWidgets()) {
            auto *button = qobject_cast<QAbstractButton *>(action);
            // Action widgets that are not buttons come out of the cast as null and are skipped.
            if (button && button->text() == label) {
                QTest::mouseClick(button, Qt::LeftButton);
                settleScreen();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }

    // The list as it reads: "# " before a section title, then row titles.
    [[nodiscard]] static QStringList listed(const ConfigList *list)
    {
        QStringList out;
        QLayout *column = list->list()->widget()->layout();
        for (int i = 0; i < column->count(); ++i) {
            // Spacers have no widget; the null fails all three casts and adds nothing.
            QWidget *part = column->itemAt(i)->widget();
            if (auto *header = qobject_cast<ListHeader *>(part))
                out.append(QStringLiteral("# ") + header->title());
            else if (auto *setting = qobject_cast<SettingRow *>(part))
                out.append(setting->item()->tile()->title());
            else if (auto *item = qobject_cast<ListItem *>(part))
                out.append(item->tile()->title());
        }
        return out;
    }

    // A back request: closes the top dialog, sheet or page.
    void back()
    {
        root->maybePop();
        settleScreen();
    }

    QWidget window;
    Navigator *root = nullptr;
};

} // namespace marigold::test
