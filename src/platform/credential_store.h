#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace marigold {

// A failure of the secure store. `platform` means this machine has no usable
// secure store at all (no keychain backend, no session bus, no secret service,
// no default keyring); callers fall back to a file then. Anything else (access
// refused, a broken reply) is `other` and reaches the caller.
struct CredentialStoreError : Error {
    enum class Kind { platform, other };

    CredentialStoreError(Kind kind, const QString &message)
        : Error(message), kind(kind)
    {
    }
    [[nodiscard]] bool isPlatformFailure() const { return kind == Kind::platform; }

    Kind kind;
};

// The platform's secure store of small secrets, keyed by text.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Absent when no item has the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing item is no error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The system keychain or secret service through QtKeychain. It never falls back
// to an unencrypted store of its own.
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("MARIGOLD"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

// The store the application uses; one per process.
std::shared_ptr<CredentialStore> defaultCredentialStore();

// Whether a secure store is usable on this machine. On Linux: a session bus with
// a secret service that has a default keyring. Elsewhere the keychain is always there.
QCoro::Task<bool> secureStoreAvailable();

// One secret kept in the secure store, or, where the machine has none, in an
// owner-only file. After a successful secure write the file is gone, so at most
// one of the two holds the secret.
class SecretWithFallback {
public:
    SecretWithFallback(std::shared_ptr<CredentialStore> store, QString key, QString fallbackPath);

    // The secure store's value, else the file's whole content exactly as written.
    // Empty values read as absent. Errors other than a platform failure propagate.
    QCoro::Task<std::optional<QString>> read();
    QCoro::Task<void> write(QString value);
    QCoro::Task<void> remove();

    [[nodiscard]] const QString &fallbackPath() const { return _fallbackPath; }

private:
    [[nodiscard]] std::optional<QString> _readFallback() const;
    void _writeFallback(const QString &value) const;
    void _deleteFallback() const;

    std::shared_ptr<CredentialStore> _store;
    QString _key;
    QString _fallbackPath;
};

} // namespace marigold
