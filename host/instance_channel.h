#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace marigold {

// How a second launch reaches the running instance: a unix socket next to
// the single-instance lock. The instance that holds the lock listens; a
// second one sends "reopen" and ends. Only a peer of our own user is heard.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QString socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket beside the given lock file.
    [[nodiscard]] static QString socketPathFor(const QString &lockFilePath);

    // Call only while holding the lock: a stale socket of an ended instance
    // is replaced.
    bool listen(std::function<void()> onReopen);
    // Asks the running instance to show its window; false when none answered.
    [[nodiscard]] bool requestReopen() const;

private:
    void _accept();

    QString _path;
    QLocalServer *_server = nullptr;
    std::function<void()> _onReopen;
};

// What the desktop does on a reopen: when no window of the application is
// visible, show each main window, raise it and make it active.
void reopenWindows();

} // namespace marigold
