/*
 * Keeps the account token in a secret store backed by a file, and can start one read before it is
 * needed. The early read runs as a detached task and hands its answer to the next read through a
 * completer; that read uses it up, and later ones ask the stores again.
 */
#include "account/mari_account_token_store.h"

#include "common/app_path.h"
#include "common/timing.h"

#include <QDir>

namespace marigold {

MariAccountTokenStore::MariAccountTokenStore(std::shared_ptr<CredentialStore> store, QString fallbackPath)
    // Start-up and sign-out never stop on a keyring that says no.
    : _secret(std::move(store), QString::fromLatin1(kKey), std::move(fallbackPath), SecretWithFallback::OnRefusal::useFile)
{
}

namespace {
// Holds its own copy of the stores, so a token store that goes first leaves it safe.
QCoro::Task<void> readInto(SecretWithFallback secret, Completer<std::optional<QString>> answer)
{
    try {
        answer.complete(co_await secret.read());
    } catch (...) {
        // Passes the failure on to the read that awaits the answer, where the caller can handle
        // it.
        answer.completeError(std::current_exception());
    }
}
} // namespace

void MariAccountTokenStore::readAhead()
{
    Completer<std::optional<QString>> answer;
    // Both copies share one answer: the task completes one, and the next read awaits the other.
    _ahead = answer;
    detachTask(readInto(_secret, answer), QStringLiteral("token read ahead"));
}

QCoro::Task<std::optional<QString>> MariAccountTokenStore::read()
{
    if (_ahead) {
        const Completer<std::optional<QString>> ahead = *_ahead;
        // Cleared before the wait, so a second read during it asks the stores itself.
        _ahead.reset();
        co_return co_await ahead;
    }
    co_return co_await _secret.read();
}

QCoro::Task<void> MariAccountTokenStore::write(QString token)
{
    // This is a plain function, not a coroutine, so the early answer is dropped before the write
    // begins and a later read can't return the old token from it.
    _ahead.reset();
    return _secret.write(std::move(token));
}

QCoro::Task<void> MariAccountTokenStore::remove()
{
    _ahead.reset();
    return _secret.remove();
}

template<>
ServiceSlot<MariAccountTokenStore> &serviceSlot<MariAccountTokenStore>()
{
    static ServiceSlot<MariAccountTokenStore> slot([]() -> MariAccountTokenStore & {
        static MariAccountTokenStore shared(
            defaultCredentialStore(),
            QDir(appPath().homeDirPath()).filePath(QString::fromLatin1(MariAccountTokenStore::kFallbackFileName)));
        return shared;
    });
    return slot;
}

MariAccountTokenStore &mariAccountTokenStore()
{
    return serviceSlot<MariAccountTokenStore>().get();
}

} // namespace marigold
