#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace marigold {

class Scheduler;

// How a second launch reaches the running instance: a unix socket next to
// the single-instance lock. The instance that holds the lock listens; a
// second one sends one line and ends: "reopen", or "link <link>" when it was
// started with one of our links. Only a peer of our own user is heard.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // The longest link passed on, in bytes of UTF-8.
    static constexpr qsizetype kMaxLinkBytes = 8192;
    // The longest line taken: "link ", the link and the newline.
    static constexpr qsizetype kMaxLineBytes = 5 + kMaxLinkBytes + 1;
    // A peer that has not sent its line by then is cut off.
    static constexpr std::chrono::milliseconds kLineDeadline{5000};

    using OnLink = std::function<void(const QString &link)>;

    // The scheduler times the peers' deadlines (the event loop's by default).
    explicit InstanceChannel(QString socketPath, Scheduler *scheduler = nullptr, QObject *parent = nullptr);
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
    // The line that hands link over; none when it is not one to send.
    [[nodiscard]] static std::optional<QByteArray> lineForLink(const QString &link);
    // Where the first line of what a peer sent ends (just past its newline):
    // 0 while it may still come, -1 when it cannot end within the bound.
    [[nodiscard]] static qsizetype lineEnd(const QByteArray &received);

private:
    void _accept();
    void _read(QLocalSocket *socket);
    [[nodiscard]] bool _send(const QByteArray &line) const;

    QString _path;
    Scheduler *_scheduler;
    QLocalServer *_server = nullptr;
    std::function<void()> _onReopen;
    OnLink _onLink;
};

// What the desktop does on a reopen: drawing resumes, and when no window of
// the application is on screen (hidden and minimised windows are not; the tray
// icon is no window of the user's), each main window is shown, raised and made
// active.
void reopenWindows();

} // namespace marigold
