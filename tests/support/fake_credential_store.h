#pragma once

#include "common/completer.h"
#include "platform/credential_store.h"

#include <QMap>

#include <optional>

namespace marigold::test {

// Stands in for the keychain where a test needs a secure store that fails on
// purpose or answers late; the real one is exercised in keyring_test.cpp.
class FakeCredentialStore final : public CredentialStore {
public:
    QMap<QString, QString> items;
    std::optional<CredentialStoreError::Kind> failure;
    std::optional<Completer<void>> gate; // writes wait for it

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        _maybeFail();
        if (!items.contains(key))
            co_return std::nullopt;
        co_return items.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        if (gate)
            co_await *gate;
        _maybeFail();
        items.insert(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        _maybeFail();
        items.remove(key);
        co_return;
    }

private:
    void _maybeFail() const
    {
        if (failure)
            throw CredentialStoreError(*failure, QStringLiteral("Secure store: broken"));
    }
};

} // namespace marigold::test
