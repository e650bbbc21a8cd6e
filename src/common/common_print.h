#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace marigold {

enum class LogLevel;

// The application's one logger. Every line goes to the debug console as
// "[APP] " + text; once the global state attaches a sink, the line also goes
// there (the run-time log list). Safe to call from any thread; the sink is
// always called on the UI thread.
class CommonPrint {
public:
    using Sink = std::function<void(LogLevel level, const QString &payload, const QDateTime &at)>;

    void log(const QString &text);
    void log(const QString &text, LogLevel level);
    // The debug console alone, never the sink: lines for developers only.
    void debugOnly(const QString &text);

    void attach(Sink sink);
    void detach();
    [[nodiscard]] bool isAttached() const;

private:
    void _deliver(LogLevel level, const QString &payload, const QDateTime &at);

    Sink _sink;
};

CommonPrint &commonPrint();

// While one lives, every warning or error the UI toolkit reports is logged at
// level warning as "exception: <message> stack: <where>", and nothing else is
// done with it. The one made last wins; its end puts the one before back.
class ToolkitErrorHook {
public:
    ToolkitErrorHook();
    ~ToolkitErrorHook();
    ToolkitErrorHook(const ToolkitErrorHook &) = delete;
    ToolkitErrorHook &operator=(const ToolkitErrorHook &) = delete;

private:
    QtMessageHandler _previous;
};

} // namespace marigold
