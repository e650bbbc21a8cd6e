#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>
#include <string>
#include <vector>

using X509 = struct x509_st;
using EVP_PKEY = struct evp_pkey_st;
using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;

namespace marigold::accountservice {

// The host name that only our DNS-over-HTTPS endpoint resolves.
inline constexpr const char *kDohOnlyHost = "account.marigold.test";

// A certificate authority made fresh at every start, and the server
// certificates it signs: one for "localhost", one for the DoH-only name and
// one for the loopback addresses, so each way of reaching the service is
// checked against a certificate of its own. The CA's key lives only in memory.
class TestCa {
public:
    // Writes the CA certificate to <dir>/ca.pem; throws std::runtime_error.
    TestCa(const QString &dir, const QHostAddress &listen);
    ~TestCa();
    TestCa(const TestCa &) = delete;
    TestCa &operator=(const TestCa &) = delete;

    [[nodiscard]] QString caPath() const { return _caPath; }

    // Sets up a server context: the name the client asks for (SNI) picks its
    // certificate; no name or an unknown one gets the address certificate.
    bool configure(SSL_CTX &ctx) const;

private:
    struct Issued;
    static int _onServerName(SSL *ssl, int *alert, void *arg);
    [[nodiscard]] const Issued *_forName(const std::string &name) const;

    std::vector<std::unique_ptr<Issued>> _issued; // the first is the default
    X509 *_ca = nullptr;
    QString _caPath;
};

} // namespace marigold::accountservice
