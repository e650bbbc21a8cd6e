#pragma once

#include <QObject>

class QSessionManager;
class QSocketNotifier;

namespace marigold {

class Messenger;

// The host's side of "window_ext": every request to quit that reaches the
// process (SIGTERM, SIGINT, SIGHUP, the desktop session ending, a quit
// event) is held back and passed to the application as "shouldTerminate";
// the application ends the process itself.
class WindowExtPlugin : public QObject {
    Q_OBJECT
public:
    static constexpr auto kChannel = "window_ext";

    explicit WindowExtPlugin(Messenger &messenger);
    ~WindowExtPlugin() override;

    // Null before the plugin is made and after it is gone.
    [[nodiscard]] static WindowExtPlugin *instance();

    // Sends "shouldTerminate" on the channel.
    void shouldTerminate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _readSignals();
    void _commitData(QSessionManager &manager);

    Messenger &_messenger;
    QSocketNotifier *_notifier = nullptr;
};

} // namespace marigold
