#pragma once

#include "common/errors.h"
#include "models/config.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace marigold {

class HttpClient;
struct HttpResponse;

// A WebDAV answer outside the accepted ones, or no answer at all.
struct DAVError : Error {
    using Error::Error;
};

// The backup folder "/MARIGOLD" on the user's WebDAV server. Requests go
// through the application's proxy rule; the password answers the server's own
// Basic or Digest challenge and reaches no other host.
class DAVClient {
public:
    static constexpr auto kFolder = "/MARIGOLD";
    static constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(8);
    static constexpr std::chrono::milliseconds kTransferTimeout = std::chrono::seconds(60);

    // Without a client of its own it uses the application's general one.
    explicit DAVClient(DAVProps props, HttpClient *client = nullptr);

    // True when the server answers OPTIONS with 200; false on anything else.
    QCoro::Task<bool> ping();
    // Uploads the archive at `localPath` as backupFile(). Throws DAVError.
    QCoro::Task<bool> backup(QString localPath);
    // Downloads backupFile() over "backup.zip" of the home folder, which only a
    // whole download replaces. Throws DAVError.
    QCoro::Task<bool> restore();

    [[nodiscard]] QString backupFile() const;

private:
    [[nodiscard]] QUrl _url(const QString &path) const;
    QCoro::Task<HttpResponse> _send(QByteArray method, QString path, QString uploadFile = {},
                                    QString downloadTo = {}, QList<QPair<QByteArray, QByteArray>> headers = {});
    QCoro::Task<void> _makeFolder();
    QCoro::Task<void> _expect(QByteArray method, QString path, QList<int> accepted, QString uploadFile = {},
                              QString downloadTo = {});

    DAVProps _props;
    HttpClient *_client;
};

} // namespace marigold
