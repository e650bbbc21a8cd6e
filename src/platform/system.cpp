/*
 * Checks and grants the core program's rights by running stat and osascript, and closes or hides
 * the main window. The check and the grant both take their target from corePath, and a
 * CommandError from either tool turns into an ordinary result instead of reaching the caller. The
 * window is held weakly, so one that has been deleted counts as none.
 */
#include "platform/system.h"

#include "common/app_path.h"
#include "platform/command_runner.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QWidget>

namespace marigold {

namespace {

// The administrator prompt waits for the user to answer it.
constexpr std::chrono::milliseconds kPromptLimit = std::chrono::minutes(5);

// A single-quoted shell word: a quote inside becomes '\'' so that nothing in
// the path is read as shell syntax.
QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The body of an AppleScript string literal.
QString appleScriptEscaped(QString text)
{
    // Backslashes come first. In the other order the backslash put before a quote would be doubled
    // as well, and the quote would end the literal.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return text;
}

QString authorizeStatement(const QString &corePath)
{
    // Quoted for the shell first and for AppleScript second, because AppleScript undoes its layer
    // before the shell sees the text. A path a'b becomes 'a'\''b', and its backslash is then
    // doubled inside the script.
    const auto path = shellQuoted(corePath);
    const auto command = QStringLiteral("chown root:admin %1 && chmod +sx %1").arg(path);
    return QStringLiteral("do shell script \"%1\" with administrator privileges").arg(appleScriptEscaped(command));
}

} // namespace

void System::setWindow(QWidget *window)
{
    _window = window;
}

QString System::corePath() const
{
    return _corePath ? *_corePath : appPath().corePath();
}

QCoro::Task<int> System::version() const
{
    // "11.7.1" on macOS, "12" on Debian.
    co_return QSysInfo::productVersion().section(QLatin1Char('.'), 0, 0).toInt();
}

QCoro::Task<bool> System::checkIsAdmin() const
{
    const QStringList arguments{QStringLiteral("-f"), QStringLiteral("%Su:%Sg %Sp"), corePath()};
    try {
        const auto result = co_await commandRunner().run(QStringLiteral("stat"), arguments);
        if (!result.succeeded())
            co_return false;
        const auto output = result.output().trimmed();
        // A line such as "root:admin -rwsr-sr-x" passes; "root:admin -rwxr-xr-x" has the owner but
        // no rws.
        co_return output.startsWith(QLatin1String("root:admin")) && output.contains(QLatin1String("rws"));
    } catch (const CommandError &) {
        co_return false;
    }
}

QCoro::Task<AuthorizeCode> System::authorizeCore() const
{
    if (co_await checkIsAdmin())
        co_return AuthorizeCode::none;
    const QStringList arguments{QStringLiteral("-e"), authorizeStatement(corePath())};
    try {
        const auto result = co_await commandRunner().run(QStringLiteral("osascript"), arguments, kPromptLimit);
        co_return result.succeeded() ? AuthorizeCode::success : AuthorizeCode::error;
    } catch (const CommandError &) {
        co_return AuthorizeCode::error;
    }
}

QCoro::Task<void> System::exit()
{
    if (!_window)
        co_return;
    _window->close();
    if (_terminate)
        _terminate(0);
    else
        QCoreApplication::exit(0);
}

QCoro::Task<void> System::back()
{
    if (_window)
        _window->hide();
    co_return;
}

System &systemUtil()
{
    static System instance;
    return instance;
}

} // namespace marigold
