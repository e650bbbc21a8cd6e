#include "account/mari_account_token_store.h"

#include "common/app_path.h"

#include <QDir>

namespace marigold {

MariAccountTokenStore::MariAccountTokenStore(std::shared_ptr<CredentialStore> store, QString fallbackPath)
    : _secret(std::move(store), QString::fromLatin1(kKey), std::move(fallbackPath))
{
}

QCoro::Task<std::optional<QString>> MariAccountTokenStore::read()
{
    return _secret.read();
}

QCoro::Task<void> MariAccountTokenStore::write(QString token)
{
    return _secret.write(std::move(token));
}

QCoro::Task<void> MariAccountTokenStore::remove()
{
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
