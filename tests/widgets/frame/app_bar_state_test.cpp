/*
 * Checks the printed form of an app bar state, where unset parts read as null and action widgets
 * appear by their class name.
 */
#include "widgets/frame/app_bar_state.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace marigold;

TEST(AppBarState, PrintsTheActionWidgetsByClass)
{
    EXPECT_EQ(print(AppBarState()), "AppBarState(actions: [], searchState: null, editState: null)");
    QLabel label;
    AppBarState withAction;
    withAction.actions = {QPointer<QWidget>(&label)};
    EXPECT_EQ(print(withAction), "AppBarState(actions: [QLabel], searchState: null, editState: null)");
    EXPECT_EQ(withAction, withAction);
}
