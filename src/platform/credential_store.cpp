/*
 * Keeps small secrets in the system keychain, with an owner-only file to stand in for it. Reads,
 * writes and removals each run a QtKeychain job through runJob(); failures go to fail(), where
 * classify() decides whether the machine lacks a store or the store refused. SecretWithFallback
 * acts on that answer: _fallsBack() lets the file take over or lets the error go on. Under useFile
 * the file's state carries meaning: no file means ask the store, content is the secret, and an
 * empty file marks a removal the store refused.
 */
#include "platform/credential_store.h"

#include "common/common_print.h"
#include "common/completer.h"
#include "common/file_ext.h"
#include "common/log_level.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#endif

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marigold {

namespace {

// What a finished job leaves behind, copied out because the job deletes itself. The text is filled
// by read jobs alone.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

// Runs a keychain job; the job deletes itself once it has reported.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job)
{
    Completer<JobOutcome> done;
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job *finished) mutable {
        JobOutcome outcome{finished->error(), finished->errorString(), {}};
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            outcome.text = reader->textData();
        done.complete(std::move(outcome));
    });
    // Started only after the connection is made, so that even a job that ends quickly is heard.
    job->start();
    co_return co_await done;
}

// Backends report a missing secret service only as a text, so a generic error
// is checked against the machine before it counts as "no keyring here".
QCoro::Task<CredentialStoreError> classify(JobOutcome outcome)
{
    using Kind = CredentialStoreError::Kind;
    const QString message = QStringLiteral("Secure store: ") + outcome.message;
    switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return CredentialStoreError(Kind::platform, message);
    case QKeychain::OtherError:
    case QKeychain::CouldNotDeleteEntry: {
        const bool available = co_await secureStoreAvailable();
        co_return CredentialStoreError(available ? Kind::other : Kind::platform, message);
    }
    // Refused access and the like: the store is there, so the file takes over only under useFile.
    default:
        co_return CredentialStoreError(Kind::other, message);
    }
}

// g++ 12 destroys the exception twice in "throw co_await ...": the error is
// named first and thrown from a plain statement.
QCoro::Task<void> fail(JobOutcome outcome)
{
    const CredentialStoreError error = co_await classify(std::move(outcome));
    throw error;
}

[[noreturn]] void fileFail(const QString &what, const QString &path, const QString &reason)
{
    throw FileError((what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    JobOutcome outcome = co_await runJob(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // fail() always throws, so the return below is reached on success only.
    if (outcome.error != QKeychain::NoError)
        co_await fail(std::move(outcome));
    co_return outcome.text;
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    JobOutcome outcome = co_await runJob(job);
    if (outcome.error != QKeychain::NoError)
        co_await fail(std::move(outcome));
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    JobOutcome outcome = co_await runJob(job);
    if (outcome.error == QKeychain::EntryNotFound || outcome.error == QKeychain::NoError)
        co_return;
    co_await fail(std::move(outcome));
}

std::shared_ptr<CredentialStore> defaultCredentialStore()
{
    static const auto store = std::make_shared<KeychainCredentialStore>();
    return store;
}

QCoro::Task<bool> secureStoreAvailable()
{
#if defined(Q_OS_LINUX)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                         QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("ReadAlias"));
    message << QStringLiteral("default");
    // Asks which collection the alias `default` names. The limit is 10000 ms; a time-out or an
    // error gives an invalid reply, and so false.
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, 10000));
    if (!watcher.isFinished()) {
        Completer<void> done;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, [done]() mutable {
            if (!done.isCompleted())
                done.complete();
        });
        co_await done;
    }
    // No default collection answers "/".
    const QDBusReply<QDBusObjectPath> reply = watcher.reply();
    co_return reply.isValid() && reply.value().path() != QStringLiteral("/");
#else
    co_return true;
#endif
}

SecretWithFallback::SecretWithFallback(std::shared_ptr<CredentialStore> store, QString key, QString fallbackPath,
                                       OnRefusal onRefusal)
    : _store(std::move(store)), _key(std::move(key)), _fallbackPath(std::move(fallbackPath)), _onRefusal(onRefusal)
{
}

QCoro::Task<std::optional<QString>> SecretWithFallback::read()
{
    // A refused write or removal leaves the store's copy behind, so the file,
    // which only ever follows the store's last successful write, is asked first.
    if (_onRefusal == OnRefusal::useFile) {
        // No file and an empty file differ here: the first goes on to the store, the second ends
        // the read with nothing.
        if (const std::optional<QString> kept = _readFallback()) {
            if (!kept->isEmpty())
                co_return kept;
            // The store may still hold the removed secret, so its removal is tried again; the
            // caller gets nothing whether or not that works.
            co_await _retryRemove();
            co_return std::nullopt;
        }
    }
    std::optional<QString> value;
    try {
        value = co_await _store->read(_key);
    } catch (const CredentialStoreError &error) {
        if (!_fallsBack(error, QStringLiteral("read from the owner-only file instead")))
            throw;
    }
    // An empty value in the store counts as missing, so the file still gets its turn.
    if (value && !value->isEmpty())
        co_return value;
    const std::optional<QString> kept = _readFallback();
    co_return kept && !kept->isEmpty() ? kept : std::nullopt;
}

QCoro::Task<void> SecretWithFallback::write(QString value)
{
    bool stored = true;
    try {
        co_await _store->write(_key, value);
    } catch (const CredentialStoreError &error) {
        // An error that goes on to the caller leaves the file as it was.
        if (!_fallsBack(error, QStringLiteral("written to the owner-only file instead")))
            throw;
        stored = false;
    }
    // A leftover file would outrank the new value in the next read() under useFile, and otherwise
    // turn up once the store has no value.
    if (stored)
        _deleteFallback();
    else
        _writeFallback(value);
}

QCoro::Task<void> SecretWithFallback::remove()
{
    bool leftInStore = false;
    try {
        co_await _store->remove(_key);
    } catch (const CredentialStoreError &error) {
        if (!_fallsBack(error, QStringLiteral("an empty owner-only file stands for the removal")))
            throw;
        // Without a usable store there is no copy to hide, and deleting the file is enough. After
        // a refusal the copy stays: if a locked keyring keeps "abc", the empty file makes the next
        // read() give nothing instead of "abc".
        leftInStore = !error.isPlatformFailure();
    }
    // An empty file reads as absent and outranks the copy the store kept.
    if (leftInStore)
        _writeFallback(QString());
    else
        _deleteFallback();
}

// Called while an empty file stands for a removal. The file may go only after the store has
// dropped its copy; in the other order, a second refusal would bring the removed secret back.
QCoro::Task<void> SecretWithFallback::_retryRemove()
{
    try {
        co_await _store->remove(_key);
    } catch (const CredentialStoreError &) {
        co_return; // still refused: the empty file keeps standing for the removal
    }
    _deleteFallback();
}

// A platform failure passes under either setting and without a log line. A refusal passes only
// under useFile, and the warning names the key, not the secret.
bool SecretWithFallback::_fallsBack(const CredentialStoreError &error, const QString &instead) const
{
    if (error.isPlatformFailure())
        return true;
    if (_onRefusal != OnRefusal::useFile)
        return false;
    commonPrint().log(QStringLiteral("%1 (%2): %3").arg(error.message(), _key, instead), LogLevel::warning);
    return true;
}

std::optional<QString> SecretWithFallback::_readFallback() const
{
    QFile file(_fallbackPath);
    if (!file.exists())
        return std::nullopt;
    // An unreadable file throws instead of reading as absent, because under useFile the store's
    // outdated or removed copy would then be returned.
    if (!file.open(QIODevice::ReadOnly))
        fileFail(QStringLiteral("Cannot read"), _fallbackPath, file.errorString());
    return QString::fromUtf8(file.readAll());
}

void SecretWithFallback::_writeFallback(const QString &value) const
{
    // A file cut short would read as a shortened secret or, when empty, as a removal, hence the
    // atomic write.
    writeFileAtomically(_fallbackPath, value.toUtf8(), {.ownerOnly = true});
}

void SecretWithFallback::_deleteFallback() const
{
    safeDelete(_fallbackPath);
}

} // namespace marigold
