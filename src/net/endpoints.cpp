/*
 * Decides which outside addresses the process uses. The built-in set is the starting point; a JSON
 * file named by an environment variable may replace single keys, and its values are checked as
 * they are read. The result is loaded once, on the first call of endpoints(), which also extends
 * the process-wide TLS trust before it hands anything out. Problems with the file or its
 * certificate surface as EndpointsError.
 */
#include "net/endpoints.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>


namespace marigold {

namespace {

using JsonDoc = nlohmann::json;

[[noreturn]] void failEndpoints(const QString &path, const std::string &key, const std::string &what)
{
    // An empty key stands for trouble with the file as a whole and is left out with its colon;
    // with a key the text reads like "endpoints file e.json: doh: not a text".
    throw EndpointsError(QStringLiteral("endpoints file %1: %2%3")
                             .arg(path, QString::fromStdString(key.empty() ? std::string() : key + ": "), QString::fromStdString(what)));
}

QString url(const QString &path, const std::string &key, const JsonDoc &value)
{
    if (!value.is_string())
        failEndpoints(path, key, "not a text");
    const QString text = QString::fromStdString(value.get<std::string>());
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http"))
        || parsed.host().isEmpty())
        failEndpoints(path, key, "\"" + value.get<std::string>() + "\" is not an http or https URL");
    return text;
}

QStringList urls(const QString &path, const std::string &key, const JsonDoc &value)
{
    // An empty list is refused, as it would leave nothing to try. One bad entry fails the whole
    // list.
    if (!value.is_array() || value.empty())
        failEndpoints(path, key, "not a list of URLs");
    QStringList out;
    for (const JsonDoc &item : value)
        out << url(path, key, item);
    return out;
}

} // namespace

Endpoints defaultEndpoints()
{
    // The service's own hosts are placeholders in a reserved domain until the
    // product's are known; a file replaces them.
    return {
        {QStringLiteral("https://account.marigold.example"), QStringLiteral("https://account2.marigold.example"),
         QStringLiteral("https://account3.marigold.example")},
        QStringLiteral("https://1.1.1.1/dns-query"),
        {QStringLiteral("https://ipwho.is/"), QStringLiteral("https://api.myip.com/"), QStringLiteral("https://ipapi.co/json"),
         QStringLiteral("https://ident.me/json"), QStringLiteral("http://ip-api.com/json"),
         QStringLiteral("https://api.ip.sb/geoip"), QStringLiteral("https://ipinfo.io/json")},
        QStringLiteral("https://www.marigold.example/manifest.json"),
        QStringLiteral("https://www.marigold.example/"),
        {},
    };
}

Endpoints readEndpoints(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failEndpoints(path, {}, "cannot be read");
    // With exceptions switched off, a syntax error yields a discarded value, so it ends in the
    // same EndpointsError as a document that is not an object.
    const JsonDoc doc = JsonDoc::parse(file.readAll().toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        failEndpoints(path, {}, "not a JSON object");

    Endpoints out = defaultEndpoints();
    for (const auto &[key, value] : doc.items()) {
        if (key == "accountCandidates") {
            out.accountCandidates = urls(path, key, value);
        } else if (key == "doh") {
            out.doh = url(path, key, value);
        } else if (key == "ipSources") {
            out.ipSources = urls(path, key, value);
            // Sources are told apart by position, so a file has to give the full set in the same
            // order; it can't replace just one.
            if (out.ipSources.size() != kIpSourceCount)
                failEndpoints(path, key, "needs exactly " + std::to_string(kIpSourceCount) + " URLs");
        } else if (key == "updateManifest") {
            out.updateManifest = url(path, key, value);
        } else if (key == "website") {
            out.website = url(path, key, value);
        } else if (key == "caCertificate") {
            if (!value.is_string() || value.get<std::string>().empty())
                failEndpoints(path, key, "not a file name");
            // An absolute name stays as it is, while "ca.pem" named in /etc/mg/endpoints.json
            // becomes /etc/mg/ca.pem, whatever the working directory.
            out.caCertificate = QFileInfo(path).absoluteDir().absoluteFilePath(QString::fromStdString(value.get<std::string>()));
        } else {
            // A misspelt key stops the load, where skipping it would leave the default address in
            // use unnoticed.
            failEndpoints(path, key, "unknown key");
        }
    }
    return out;
}

void trustExtraCertificate(const Endpoints &endpoints)
{
    if (endpoints.caCertificate.isEmpty())
        return;
    // The name is taken literally, so brackets or stars in a path are not read as a pattern. A PEM
    // file may hold several certificates, and all of them are added.
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(endpoints.caCertificate, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (extra.isEmpty())
        throw EndpointsError(QStringLiteral("caCertificate: no certificate in %1").arg(endpoints.caCertificate));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Setting the list ends loading the system's certificates on demand, so
    // they are named here as well.
    QList<QSslCertificate> trusted = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate &cert : extra)
        if (!trusted.contains(cert))
            trusted << cert;
    config.setCaCertificates(trusted);
    // Only connections set up with the default configuration from here on see the new list, so
    // this has to run before the first request.
    QSslConfiguration::setDefaultConfiguration(config);
}

const Endpoints &endpoints()
{
    // A local static is initialised once, even with several threads calling. If the initialiser
    // throws, it counts as not yet run, so the next call reads the file again.
    static const Endpoints kLoaded = [] {
        const QString path = qEnvironmentVariable(kEndpointsVariable);
        Endpoints loaded = path.isEmpty() ? defaultEndpoints() : readEndpoints(path);
        trustExtraCertificate(loaded);
        return loaded;
    }();
    return kLoaded;
}

} // namespace marigold
