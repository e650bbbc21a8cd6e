/*
 * Checks how a JSON file overrides the client's built-in addresses and whether the result really
 * steers its connections. readEndpoints lays the file over the defaults, trustExtraCertificate
 * adds the named CA to Qt's default TLS configuration, and ipSourcesAt turns the URL list into
 * sources for Request::checkIp. That TLS configuration is shared by the whole process, so the
 * refused handshake has to be tried before the certificate is trusted.
 */
#include "net/endpoints.h"
#include "net/http_client.h"
#include "net/ip_check.h"
#include "net/request.h"

#include "support/account_service_process.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace marigold::test;

// Inside the namespace rather than through a using-directive, which would leak
// into the sources compiled after this one in a unity batch.
namespace marigold {
namespace {

// Each call overwrites the same file in `dir`. The QFile closes on return, so the content is on
// disk before the caller reads the path.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("endpoints.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

TEST(Endpoints, AFileReplacesOnlyTheKeysItNames)
{
    const Endpoints defaults = defaultEndpoints();
    EXPECT_EQ(defaults.accountCandidates.size(), 3);
    EXPECT_EQ(defaults.ipSources.size(), kIpSourceCount);
    // setAddress accepts only a literal IP address, so a host name in the default resolver URL
    // would fail here.
    EXPECT_TRUE(QHostAddress().setAddress(QUrl(defaults.doh).host())) << "the resolver needs no name lookup";
    EXPECT_TRUE(defaults.caCertificate.isEmpty());

    QTemporaryDir dir;
    // A relative certificate name is taken from the folder of the endpoints file. No tls/ca.pem
    // exists there, so reading the file must not need the certificate itself.
    const Endpoints read = readEndpoints(writeFile(dir, R"({"doh": "https://127.0.0.1:8443/dns-query", "caCertificate": "tls/ca.pem"})"));
    Endpoints expected = defaults;
    expected.doh = QStringLiteral("https://127.0.0.1:8443/dns-query");
    expected.caCertificate = QDir(dir.path()).filePath(QStringLiteral("tls/ca.pem"));
    // Comparing the whole structure also catches a key that changed without being named.
    EXPECT_EQ(read, expected);
}

TEST(Endpoints, UnusableFilesNameTheKey)
{
    // Each text is only a part of the message, which must also contain the file's path.
    const std::vector<std::pair<QByteArray, std::string>> cases = {
        {"not json", "not a JSON object"},
        {"[]", "not a JSON object"},
        {R"({"dho": "https://x/"})", "dho: unknown key"},
        {R"({"doh": 3})", "doh: not a text"},
        {R"({"website": "ftp://example.org/"})", "website: \"ftp://example.org/\" is not an http or https URL"},
        {R"({"updateManifest": "manifest.json"})", "updateManifest:"},
        {R"({"accountCandidates": []})", "accountCandidates: not a list of URLs"},
        {R"({"ipSources": ["https://a/", "https://b/"]})", "ipSources: needs exactly 7 URLs"},
        {R"({"caCertificate": ""})", "caCertificate: not a file name"},
    };
    QTemporaryDir dir;
    for (const auto &[content, message] : cases) {
        const QString path = writeFile(dir, content);
        try {
            (void)readEndpoints(path);
            ADD_FAILURE() << content.toStdString() << " was accepted";
        } catch (const EndpointsError &e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)readEndpoints(dir.filePath(QStringLiteral("missing.json"))), EndpointsError);

    Endpoints noCertificate = defaultEndpoints();
    // The name is valid but the content is not, so this error comes from trusting the certificate,
    // not from reading the endpoints.
    noCertificate.caCertificate = writeFile(dir, "no certificate here");
    EXPECT_THROW(trustExtraCertificate(noCertificate), EndpointsError);
}

// The file the service writes, read by the client's loader: the client then
// reaches the service over verified TLS and still trusts the system's CAs.
TEST(Endpoints, TheServiceFileLeadsTheClientToTheService)
{
    AccountServiceProcess service;
    ASSERT_TRUE(service.start()) << service.errorOutput().toStdString();
    const Endpoints endpoints = readEndpoints(service.endpointsFile());
    EXPECT_EQ(endpoints.accountCandidates.front(), service.url());
    EXPECT_EQ(endpoints.doh, service.value("doh"));
    EXPECT_EQ(endpoints.caCertificate, service.ca());

    QNetworkAccessManager manager;
    // Gives the HTTP status when the request succeeds and the negated Qt error otherwise, so the
    // sign keeps them apart: 200 for a page, -6 for a failed TLS handshake.
    const auto status = [&](const QString &url) {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        waitUntil([&] { return reply->isFinished(); });
        const int code = reply->error() == QNetworkReply::NoError
                             ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                             : -int(reply->error());
        reply->deleteLater();
        return code;
    };
    const QString manifest = endpoints.updateManifest + QStringLiteral("?t=1");
    EXPECT_EQ(status(manifest), -int(QNetworkReply::SslHandshakeFailedError)) << "not trusted before the file says so";

    // Counted beforehand, so that the check below proves the new CA was added to the system's and
    // did not replace them.
    const int systemCount = int(QSslConfiguration::systemCaCertificates().size());
    trustExtraCertificate(endpoints);
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(trusted.size(), systemCount + 1);
    EXPECT_TRUE(trusted.contains(QSslCertificate::fromPath(service.ca()).front()));

    // Makes the next request open a new connection, which then handshakes under the changed
    // configuration.
    manager.clearConnectionCache();
    EXPECT_EQ(status(manifest), 200);
    EXPECT_EQ(status(endpoints.accountCandidates.front() + QStringLiteral("/")), 200);
    EXPECT_EQ(status(endpoints.ipSources.at(4)), 200) << "the plain-HTTP source";

    // The client's IP check reads each source by its own fields: only one answers at a time.
    for (const int answering : {5, 7}) {
        // Fault names count from 1 and list positions from 0: when 5 answers, ip1 to ip4, ip6 and
        // ip7 hang, and the reply comes from ipSources[4].
        nlohmann::ordered_json faults = nlohmann::ordered_json::object();
        for (int i = 1; i <= kIpSourceCount; ++i)
            if (i != answering)
                faults["ip" + std::to_string(i)] = {{"hang", true}};
        service.setFaults(faults);
        Request::Options options;
        options.proxyState = [] { return ProxyRuleState{}; };
        options.downloadUa = [] { return QStringLiteral("test"); };
        options.ipSources = ipSourcesAt(endpoints.ipSources);
        Request request(std::move(options));
        const Result<IpInfo> result = runTask(request.checkIp(CancelToken()));
        EXPECT_EQ(result, Result<IpInfo>::success(IpInfo{QStringLiteral("127.0.0.1"), QStringLiteral("JP")})) << answering;
    }
}

TEST(Endpoints, IpSourcesNeedAllSeven)
{
    const QList<IpSource> sources = defaultIpSources();
    ASSERT_EQ(sources.size(), kIpSourceCount);
    // The parsed sources keep the order of the URL list, which ipSourcesAt relies on to pair each
    // URL with its fields.
    EXPECT_EQ(sources[4].url, QUrl(defaultEndpoints().ipSources[4]));
    EXPECT_EQ(sources[4].ipField, "query");
    EXPECT_EQ(sources[4].countryField, "countryCode");
    // One URL cannot be matched to seven sets of fields, so a short list is refused and not filled
    // up from the defaults.
    EXPECT_THROW((void)ipSourcesAt({QStringLiteral("https://a/")}), ArgumentError);
}

} // namespace
} // namespace marigold
