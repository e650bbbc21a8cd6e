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
// no default keyring). Anything else (access refused, a locked keyring, a
// broken reply) is `other`: the store is there but said no this time.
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
    // What a store that is there but says no (a locked keyring, a cancelled
    // unlock) leads to: an error for the caller, or the file, with a log line.
    enum class OnRefusal { fail, useFile };

    SecretWithFallback(std::shared_ptr<CredentialStore> store, QString key, QString fallbackPath,
                       OnRefusal onRefusal = OnRefusal::fail);

    // The secure store's value, else the file's whole content exactly as written;
    // with `useFile` the file where it exists, else the store's value. Empty
    // values read as absent. Errors other than a platform failure propagate
    // unless refusals use the file.
    QCoro::Task<std::optional<QString>> read();
    QCoro::Task<void> write(QString value);
    // With `useFile`, where the store refuses, an empty file stands for the
    // removal until a later read gets the store to drop its copy.
    QCoro::Task<void> remove();

    [[nodiscard]] const QString &fallbackPath() const { return _fallbackPath; }

private:
    QCoro::Task<void> _retryRemove();
    // Whether the file takes the store's place after this failure.
    [[nodiscard]] bool _fallsBack(const CredentialStoreError &error, const QString &instead) const;
    // The file's content, empty included; absent when there is no file.
    [[nodiscard]] std::optional<QString> _readFallback() const;
    void _writeFallback(const QString &value) const;
    void _deleteFallback() const;

    std::shared_ptr<CredentialStore> _store;
    QString _key;
    QString _fallbackPath;
    OnRefusal _onRefusal;
};

} // namespace marigold
