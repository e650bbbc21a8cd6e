#pragma once

// Shared by the frame tests: a shown navigator at a window size, animations
// off, and a way to watch the value a route closes with.

#include "common/timing.h"
#include "widgets/frame/navigator.h"
#include "widgets/theme/animation.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace marigold::test {

// What a pushed route closed with, once it did.
struct Outcome {
    bool done = false;
    RouteResult value;
};

inline QCoro::Task<void> collect(QCoro::Task<RouteResult> task, std::shared_ptr<Outcome> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

inline std::shared_ptr<Outcome> watch(QCoro::Task<RouteResult> task)
{
    auto out = std::make_shared<Outcome>();
    detachTask(collect(std::move(task), out), QStringLiteral("test"));
    return out;
}

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { setAnimationFactor(0); }
    void TearDown() override
    {
        navigator.reset();
        settle();
        setAnimationFactor(1);
    }

    // A window of the size with a navigator whose first page is a label.
    Navigator &open(int width, int height)
    {
        home = new QLabel(QStringLiteral("home"));
        navigator = std::make_unique<Navigator>(home);
        navigator->resize(width, height);
        navigator->show();
        settle();
        return *navigator;
    }

    static void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }

    std::unique_ptr<Navigator> navigator;
    QLabel *home = nullptr;
};

} // namespace marigold::test
