/*
 * Stores one backup archive on a WebDAV server and fetches it again. Both directions first make
 * sure of the folder, then probe the file's address with OPTIONS, and only then move the archive,
 * so a refused login or address shows up before a long transfer. Requests pass through _send(),
 * which turns transport failures into DAVError; _expect() adds the check of the status on top,
 * while ping() judges the status itself.
 */
#include "net/dav_client.h"

#include "common/app_path.h"
#include "common/common_print.h"
#include "common/log_level.h"
#include "net/http_client.h"
#include "net/request.h"

namespace marigold {

namespace {

QString davStatusText(const HttpResponse &response)
{
    switch (response.statusCode) {
    case 401:
        return QStringLiteral("the server refused the user name or password (401)");
    case 403:
        return QStringLiteral("the server forbids it (403)");
    case 404:
        return QStringLiteral("the server has no such file or folder (404)");
    case 507:
        return QStringLiteral("the server has no room left (507)");
    default:
        return QStringLiteral("the server answered %1").arg(response.statusCode);
    }
}

} // namespace

// The client is borrowed in either case, never owned, so it must outlive this object and its
// running tasks.
DAVClient::DAVClient(DAVProps props, HttpClient *client)
    : _props(std::move(props)), _client(client ? client : &request().generalClient())
{
}

QString DAVClient::backupFile() const
{
    return QString::fromLatin1(kFolder) + QLatin1Char('/') + _props.fileName;
}

QUrl DAVClient::_url(const QString &path) const
{
    QUrl url(_props.uri);
    QString base = url.path();
    // Paths passed in start with a slash, so trailing ones are cut from the base: "/dav/" and
    // "/MARIGOLD/" give "/dav/MARIGOLD/", and a bare "/" becomes empty.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

QCoro::Task<HttpResponse> DAVClient::_send(QByteArray method, QString path, QString uploadFile, QString downloadTo,
                                           QList<QPair<QByteArray, QByteArray>> headers)
{
    HttpClient::Options options;
    // A status outside 2xx comes back as a response rather than an error, which lets MKCOL accept
    // 405 and gives _expect() the code for its message.
    options.requireSuccess = false;
    options.connectTimeout = kConnectTimeout;
    options.idleTimeout = kTransferTimeout;
    options.headers = {{"accept-charset", "utf-8"}, {"Content-Type", "text/xml"}};
    options.headers += headers;
    options.uploadFile = std::move(uploadFile);
    options.downloadTo = std::move(downloadTo);
    // Only the status of an OPTIONS answer counts, and some servers never end its body.
    options.headersOnly = method == "OPTIONS";
    // Archives are far larger than the pages the default limit is made for.
    options.maxBodyBytes = qint64(4) << 30;
    // With both parts empty no login is set, and a challenge from the server then ends as a plain
    // 401.
    if (!_props.user.isEmpty() || !_props.password.isEmpty())
        options.login = QPair<QString, QString>(_props.user, _props.password);
    // Copied before the method is moved into send(), since the error text below still needs it.
    const QString what = QString::fromLatin1(method);
    try {
        co_return co_await _client->send(std::move(method), _url(path), std::move(options));
    } catch (const HttpClientError &e) {
        throw DAVError(QStringLiteral("WebDAV %1 %2: %3").arg(what, path, e.message()));
    }
}

QCoro::Task<void> DAVClient::_expect(QByteArray method, QString path, QList<int> accepted, QString uploadFile,
                                     QString downloadTo)
{
    const QString what = QString::fromLatin1(method);
    const HttpResponse response =
        co_await _send(std::move(method), path, std::move(uploadFile), std::move(downloadTo));
    if (!accepted.contains(response.statusCode))
        throw DAVError(QStringLiteral("WebDAV %1 %2: %3").arg(what, path, davStatusText(response)));
}

QCoro::Task<void> DAVClient::_makeFolder()
{
    // 405: the folder is there already.
    const QList<int> accepted{201, 405};
    co_await _expect(QByteArrayLiteral("MKCOL"), QString::fromLatin1(kFolder) + QLatin1Char('/'), accepted);
}

QCoro::Task<bool> DAVClient::ping()
{
    try {
        const QList<QPair<QByteArray, QByteArray>> depth{{"depth", "0"}};
        const HttpResponse response = co_await _send(QByteArrayLiteral("OPTIONS"), QStringLiteral("/"), {}, {}, depth);
        // Other successful codes count as a failed ping too: a 204 gives false.
        co_return response.statusCode == 200;
    } catch (const Error &e) {
        commonPrint().log(QStringLiteral("WebDAV ping failed: %1").arg(e.message()), LogLevel::warning);
        co_return false;
    }
}

QCoro::Task<bool> DAVClient::backup(QString localPath)
{
    // Each step throws on failure and so ends the upload before the next one starts.
    co_await _makeFolder();
    const QList<int> options{200};
    co_await _expect(QByteArrayLiteral("OPTIONS"), backupFile(), options);
    // Servers answer a PUT with 201 for a new file and commonly 204 for one they replaced.
    const QList<int> stored{200, 201, 204};
    co_await _expect(QByteArrayLiteral("PUT"), backupFile(), stored, localPath);
    co_return true;
}

QCoro::Task<bool> DAVClient::restore()
{
    co_await _makeFolder();
    const QList<int> options{200};
    co_await _expect(QByteArrayLiteral("OPTIONS"), backupFile(), options);
    const QList<int> found{200};
    // The body goes straight to the file, not into memory. An error page sent with a 404 is not
    // put in place of the old archive, because the HTTP client commits the file only for a 2xx
    // status.
    co_await _expect(QByteArrayLiteral("GET"), backupFile(), found, {}, appPath().backupFilePath());
    co_return true;
}

} // namespace marigold
