// The stored settings: the store file as found on disk (read, then saved again)
// and the settings document itself, read as it is and converted when it has
// the older layout.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "models/config.h"
#include "storage/migration.h"
#include "storage/preferences.h"

#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QFile>
#include <QTemporaryDir>

using namespace marigold;

namespace {

void readDocument(const Json &map, const QString &home)
{
    try {
        const Config config = Config::fromJson(map);
        // What is read is written back and read again the same.
        fuzz::check(Config::fromJson(config.toJson()) == config, "a read settings document reads back the same");
    } catch (const JsonReadError &) {
    } catch (const ArgumentError &) {
    }
    try {
        const MigrationData converted = _oldToNowTask(map, home, home);
        if (converted.configMap)
            (void)Config::fromJson(*converted.configMap);
    } catch (const JsonReadError &) {
    } catch (const ArgumentError &) {
    }
}

} // namespace

MARIGOLD_FUZZ_TARGET(settings)
{
    static QTemporaryDir home;
    const std::string_view input = fuzz::text(data, size);
    const QString storePath = home.filePath(QStringLiteral("shared_preferences.json"));
    {
        QFile file(storePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the store file");
        file.write(input.data(), qint64(input.size()));
    }
    {
        Preferences store(storePath, std::make_shared<test::FakeCredentialStore>(),
                          home.filePath(QStringLiteral(".webdav_password")));
        (void)test::runTask(store.getVersion());
        (void)test::runTask(store.getVozidConfigMap());
        if (const std::optional<Json> map = test::runTask(store.getConfigMap())) {
            readDocument(*map, home.path());
            Config config;
            try {
                config = Config::fromJson(*map);
            } catch (const JsonReadError &) {
            } catch (const ArgumentError &) {
            }
            (void)test::runTask(store.saveConfig(config));
        }
    }
    try {
        const Json map = parseOutsideJson<Json>(input);
        if (map.is_object())
            readDocument(map, home.path());
    } catch (const JsonReadError &) {
    }
    return 0;
}
