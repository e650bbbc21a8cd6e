/*
 * Makes a short-lived CA and three server certificates in memory with OpenSSL, writes the CA
 * certificate out for clients, and serves the right certificate per connection. The constructor
 * does all the signing; configure then puts the first certificate into a context and registers
 * _onServerName, which swaps in another one by the requested name. The context holds a plain
 * pointer to the TestCa, so the TestCa must outlive every connection made with it.
 */
#include "test_ca.h"

#include "private_files.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>

#include <cctype>
#include <stdexcept>

namespace marigold::accountservice {

// Owns both pointers. OpenSSL's free functions accept null, so an entry abandoned halfway through
// the constructor is released properly too.
struct TestCa::Issued {
    std::string name; // the SNI name it answers; empty for the address certificate
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;

    ~Issued()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

namespace {

// 30 * 24 * 3600 = 2,592,000 seconds from the moment of issue.
constexpr long kValiditySeconds = 30L * 24 * 3600;

[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("test CA: ") + what);
}

EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        fail("cannot make a key");
    return key;
}

// Needs the subject's public key to be set already, because the value "hash" is computed from it.
// The issuer supplies the data for the authority key identifier.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail("cannot make a certificate extension");
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so ours is freed whether or not adding worked.
    X509_EXTENSION_free(ext);
    if (!added)
        fail("cannot add a certificate extension");
}

// A certificate for key, named commonName, signed by issuer (itself when null).
X509 *newCertificate(EVP_PKEY *key, const std::string &commonName, X509 *issuer)
{
    X509 *cert = X509_new();
    if (!cert)
        fail("out of memory");
    BIGNUM *serial = BN_new();
    // 127 random bits keep the serial number positive and within the 20 bytes X.509 allows.
    // Version 2 means v3, as counting starts at 0, and extensions need v3. The start lies an hour
    // back so that a slightly slow clock does not reject the certificate.
    const bool ok = serial && BN_rand(serial, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1
                    && BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert)) && X509_set_version(cert, 2) == 1
                    && X509_gmtime_adj(X509_getm_notBefore(cert), -3600) && X509_gmtime_adj(X509_getm_notAfter(cert), kValiditySeconds)
                    && X509_set_pubkey(cert, key) == 1;
    BN_free(serial);
    // This pointer leads into the certificate itself, so the entries added below change its
    // subject directly. Both must be in place before the name is copied as issuer of a self-signed
    // certificate.
    X509_NAME *name = X509_get_subject_name(cert);
    if (!ok
        || X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("MARIGOLD test"), -1, -1, 0) != 1
        || X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0) != 1
        || X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) != 1) {
        X509_free(cert);
        fail("cannot fill in a certificate");
    }
    return cert;
}

// Must come after the last extension: the signature covers them, and a later change would make it
// invalid.
void sign(X509 *cert, EVP_PKEY *key)
{
    if (X509_sign(cert, key, EVP_sha256()) <= 0)
        fail("cannot sign a certificate");
}

QByteArray pem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_X509(bio, cert) != 1) {
        BIO_free(bio);
        fail("cannot write a certificate");
    }
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    QByteArray out(data, int(size));
    BIO_free(bio);
    return out;
}

} // namespace

TestCa::TestCa(const QString &dir, const QHostAddress &listen)
{
    EVP_PKEY *caKey = newKey();
    try {
        _ca = newCertificate(caKey, "MARIGOLD test CA", nullptr);
        // pathlen:0 lets this CA sign server certificates but no further CA.
        addExtension(_ca, _ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(_ca, _ca, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The server certificates' authority key identifier is taken from this one, and
        // "keyid:always" fails if the issuer has none.
        addExtension(_ca, _ca, NID_subject_key_identifier, "hash");
        sign(_ca, caKey);

        QString addresses = QStringLiteral("IP:127.0.0.1,IP:::1");
        if (listen != QHostAddress(QHostAddress::LocalHost) && listen != QHostAddress(QHostAddress::LocalHostIPv6))
            addresses += QStringLiteral(",IP:") + listen.toString();
        // The order counts: the first entry becomes the fallback in _forName and configure.
        const std::vector<std::pair<std::string, std::string>> wanted = {
            {"", addresses.toStdString()},
            {"localhost", "DNS:localhost"},
            {kDohOnlyHost, std::string("DNS:") + kDohOnlyHost},
        };
        for (const auto &[sniName, altNames] : wanted) {
            auto issued = std::make_unique<Issued>();
            issued->name = sniName;
            issued->key = newKey();
            issued->cert = newCertificate(issued->key, sniName.empty() ? "loopback addresses" : sniName, _ca);
            addExtension(issued->cert, _ca, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(issued->cert, _ca, NID_key_usage, "critical,digitalSignature");
            addExtension(issued->cert, _ca, NID_ext_key_usage, "serverAuth");
            addExtension(issued->cert, _ca, NID_subject_alt_name, altNames.c_str());
            addExtension(issued->cert, _ca, NID_authority_key_identifier, "keyid:always");
            sign(issued->cert, caKey);
            _issued.push_back(std::move(issued));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the raw pointers are freed by
        // hand; the entries in _issued clean up after themselves.
        EVP_PKEY_free(caKey);
        X509_free(_ca);
        throw;
    }
    // The CA's key is dropped here: nothing can sign with it after start-up.
    EVP_PKEY_free(caKey);

    _caPath = QDir(dir).filePath(QStringLiteral("ca.pem"));
    writePrivateFile(_caPath, pem(_ca));
}

TestCa::~TestCa()
{
    X509_free(_ca);
}

const TestCa::Issued *TestCa::_forName(const std::string &name) const
{
    // The address certificate's empty name is skipped here and reached only through the fallback.
    for (const auto &issued : _issued)
        if (!issued->name.empty() && issued->name == name)
            return issued.get();
    return _issued.front().get();
}

int TestCa::_onServerName(SSL *ssl, int *, void *arg)
{
    const auto *self = static_cast<const TestCa *>(arg);
    const char *requested = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::string name = requested ? requested : "";
    // Host names ignore case, while _forName compares exactly, so "LOCALHOST" has to become
    // "localhost" first.
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const Issued *issued = self->_forName(name);
    // This changes only the one connection. The certificate goes first, because OpenSSL rejects a
    // key that does not match the certificate already set.
    if (SSL_use_certificate(ssl, issued->cert) != 1 || SSL_use_PrivateKey(ssl, issued->key) != 1)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    return SSL_TLSEXT_ERR_OK;
}

bool TestCa::configure(SSL_CTX &ctx) const
{
    const Issued &fallback = *_issued.front();
    if (SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) != 1 || SSL_CTX_use_certificate(&ctx, fallback.cert) != 1
        || SSL_CTX_use_PrivateKey(&ctx, fallback.key) != 1)
        return false;
    SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_tlsext_servername_callback(&ctx, &TestCa::_onServerName);
    SSL_CTX_set_tlsext_servername_arg(&ctx, const_cast<TestCa *>(this));
    return true;
}

} // namespace marigold::accountservice
