/*
 * Gathers the ways the system can ask the program to quit and turns each into one
 * "shouldTerminate" message on the channel. Quit signals pass through a socket pair into the event
 * loop, session end comes from Qt's session manager, and quit events are caught by a filter on the
 * application. Nothing here ends the process itself; that is left to whoever receives the message.
 */
#include "window_ext_plugin.h"

#include "common/common_print.h"
#include "platform/method_channel.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marigold {

namespace {

WindowExtPlugin *gInstance = nullptr;
// The write end is all a signal handler may touch.
int gSignalPipe[2] = {-1, -1};
constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed. errno is
// put back because the signal may land between a failed call and the code that reads its errno.
void onQuitSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    (void)!::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

WindowExtPlugin::WindowExtPlugin(Messenger &messenger) : _messenger(messenger)
{
    gInstance = this;
    // The pair is made once per process and reused by a later plugin. Being non-blocking, it
    // cannot stall the handler when full, and it lets the read loop end when empty.
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
        gSignalPipe[0] = gSignalPipe[1] = -1;
    if (gSignalPipe[0] >= 0) {
        _notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &WindowExtPlugin::_readSignals);
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // Slow system calls that a signal interrupts are resumed where the system allows it,
        // instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (const int signal : kQuitSignals)
            ::sigaction(signal, &action, nullptr);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::commitDataRequest, this, &WindowExtPlugin::_commitData);
    }
}

WindowExtPlugin::~WindowExtPlugin()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
    // A newer plugin may have taken the slot already; its pointer is left alone.
    if (gInstance == this)
        gInstance = nullptr;
}

WindowExtPlugin *WindowExtPlugin::instance()
{
    return gInstance;
}

void WindowExtPlugin::shouldTerminate()
{
    (void)_messenger.send(QString::fromLatin1(kChannel), MethodCall{QStringLiteral("shouldTerminate"), {}});
}

void WindowExtPlugin::_readSignals()
{
    char bytes[16];
    bool any = false;
    // Drains everything waiting, so a burst gives one message: 20 pending bytes are read as 16 and
    // 4, then shouldTerminate() runs once.
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        shouldTerminate();
}

void WindowExtPlugin::_commitData(QSessionManager &manager)
{
    // The session is ending: the application stops the core and restores the
    // system's proxy before it goes.
    manager.setRestartHint(QSessionManager::RestartNever);
    shouldTerminate();
}

bool WindowExtPlugin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        event->ignore();
        shouldTerminate();
        // Returning true keeps the event from the application, so its loop goes on running while
        // the request is handled.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace marigold
