#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace marigold {

// How a second launch reaches the running instance: a unix socket next to
// the single-instance lock. The instance that holds the lock listens; a
// second one sends one line and ends: "reopen", or "link <link>" when it was
// started with one of our links. Only a peer of our own user is heard.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The longest link passed on, in bytes of UTF-8.
    static constexpr qsizetype kMaxLinkBytes = 8192;

    using OnLink = std::function<void(const QString &link)>;

    explicit InstanceChannel(QString socketPath, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket beside the given lock file.
    [[nodiscard]] static QString socketPathFor(const QString &lockFilePath);

    // Call only while holding the lock: a stale socket of an ended instance
    // is replaced.
    bool listen(std::function<void()> onReopen, OnLink onLink = {});
    // Asks the running instance to show its window; false when none answered.
    [[nodiscard]] bool requestReopen() const;
    // Hands one of our links to the running instance; false when none
    // answered or the link is not one to send.
    [[nodiscard]] bool sendLink(const QString &link) const;

    // The link a "link" line carries, when it is one of ours (marigold:…)
    // within the length bound; anything else is logged by scheme and host.
    [[nodiscard]] static std::optional<QString> linkFromLine(const QByteArray &line);

private:
    void _accept();
    void _read(QLocalSocket *socket);
    [[nodiscard]] bool _send(const QByteArray &line) const;

    QString _path;
    QLocalServer *_server = nullptr;
    std::function<void()> _onReopen;
    OnLink _onLink;
};

// What the desktop does on a reopen: drawing resumes, and when no window of
// the application is visible, each main window is shown, raised and made active.
void reopenWindows();

} // namespace marigold
