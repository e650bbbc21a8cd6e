#pragma once

#include "common/completer.h"
#include "common/service.h"
#include "platform/credential_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace marigold {

// The signed-in account's token, kept across runs: in the secure store, or in
// an owner-only file in the home folder where the machine has none or the store
// refuses (logged, never thrown). Nothing is
// kept in memory beyond one read started ahead; every other call asks the
// stores again.
class MariAccountTokenStore {
public:
    static constexpr auto kKey = "mari_account_auth_data";
    static constexpr auto kFallbackFileName = ".mari_account_token";

    MariAccountTokenStore(std::shared_ptr<CredentialStore> store, QString fallbackPath);

    // The token exactly as written (spaces kept), or none; an empty one is none.
    QCoro::Task<std::optional<QString>> read();
    // A write that reaches the secure store removes the file.
    QCoro::Task<void> write(QString token);
    QCoro::Task<void> remove();

    // Starts a read now, so the secure store's round trips overlap the rest of
    // the start-up; the next read takes its answer. A write or remove drops it.
    void readAhead();

    [[nodiscard]] const QString &fallbackPath() const { return _secret.fallbackPath(); }

private:
    SecretWithFallback _secret;
    std::optional<Completer<std::optional<QString>>> _ahead;
};

template<>
ServiceSlot<MariAccountTokenStore> &serviceSlot<MariAccountTokenStore>();

// The process-wide store: the system's secure store and the home folder's file.
MariAccountTokenStore &mariAccountTokenStore();

} // namespace marigold
