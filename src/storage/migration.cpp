#include "storage/migration.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/common_print.h"
#include "common/errors.h"
#include "common/file_ext.h"
#include "storage/preferences.h"
#include "common/snowflake.h"
#include "database/database.h"
#include "models/enums.h"

#include <QDateTime>
#include <QDir>

#include <exception>
#include <unordered_map>
#include <utility>

namespace marigold {

namespace {

// Old ids are texts; each distinct text gets one new snowflake id, whatever
// kind of record it named.
class IdTable {
public:
    qint64 lookup(const std::string &oldId)
    {
        auto it = _ids.find(oldId);
        if (it == _ids.end())
            it = _ids.emplace(oldId, snowflake().id()).first;
        return it->second;
    }
    [[nodiscard]] std::optional<qint64> known(const Json *oldId) const
    {
        if (!oldId || !oldId->is_string())
            return std::nullopt;
        const auto it = _ids.find(oldId->get<std::string>());
        if (it == _ids.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::unordered_map<std::string, qint64> _ids;
};

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

bool isText(const Json *value)
{
    return value && value->is_string();
}

QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

const Json &arrayOrEmpty(const Json *value)
{
    static const Json empty = Json::array();
    return value && value->is_array() ? *value : empty;
}

std::string requireTextId(const Json &entry, const QString &where)
{
    const Json *id = member(entry, "id");
    if (!isText(id))
        throw JsonReadError(where + QStringLiteral(".id: expected text"));
    return id->get<std::string>();
}

Rule parseRule(const Json &entry, qint64 id)
{
    const Json *value = member(entry, "value");
    return Rule::parse(isText(value) ? text(*value) : QString(), id);
}

// The old id becomes part of a file name inside the profiles folder; an id
// that could leave that folder is not used for a path.
bool isPlainFileName(const std::string &id)
{
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\\') == std::string::npos && id.find('\0') == std::string::npos;
}

void convertAccessControl(Json &a)
{
    Json *vpn = a.contains("vpnProps") && a["vpnProps"].is_object() ? &a["vpnProps"] : nullptr;
    if (auto old = a.find("accessControl"); old != a.end() && old->is_object()) {
        (*old)["enable"] = a.value("isAccessControl", Json());
        if (vpn)
            (*vpn)["accessControl"] = *old;
    }
    if (vpn)
        (*vpn)["accessControlProps"] = vpn->value("accessControl", Json());
}

} // namespace

MigrationData _oldToNowTask(Json a, const QString &source, const QString &target)
{
    if (!a.is_object())
        throw JsonReadError("settings: expected an object");
    IdTable ids;
    MigrationData data;

    convertAccessControl(a);
    a["davProps"] = a.value("dav", Json());
    Json setting = a.contains("appSetting") && a["appSetting"].is_object() ? a["appSetting"] : Json::object();
    setting["restoreStrategy"] = setting.value("recoveryStrategy", Json());
    a["appSettingProps"] = std::move(setting);
    a["proxiesStyleProps"] = a.value("proxiesStyle", Json());

    const Json *scripts = member(a, "scripts");
    if (!scripts || !scripts->is_array() || scripts->empty()) {
        const Json *scriptProps = member(a, "scriptProps");
        scripts = scriptProps ? member(*scriptProps, "scripts") : nullptr;
    }
    const QString scriptsDir = QDir(target).filePath(QStringLiteral("scripts"));
    for (const Json &entry : arrayOrEmpty(scripts)) {
        const Json *id = member(entry, "id");
        const Json *content = member(entry, "content");
        const Json *label = member(entry, "label");
        if (!isText(id) || !isText(content) || !isText(label))
            continue;
        const qint64 newId = ids.lookup(id->get<std::string>());
        safeWriteAsString(QDir(scriptsDir).filePath(QString::number(newId) + QStringLiteral(".js")), text(*content));
        data.scripts.append(Script{newId, text(*label), QDateTime::currentDateTime()});
    }

    if (auto rules = a.find("rules"); rules != a.end() && rules->is_array()) {
        int index = 0;
        for (Json &entry : *rules) {
            const qint64 newId = ids.lookup(requireTextId(entry, QStringLiteral("rules[%1]").arg(index++)));
            entry["id"] = newId;
            data.rules.append(parseRule(entry, newId));
            data.links.append(ProfileRuleLink{std::nullopt, newId, std::nullopt, std::nullopt});
        }
    }

    const QString sourceProfiles = QDir(source).filePath(QStringLiteral("profiles"));
    const QString targetProfiles = QDir(target).filePath(QStringLiteral("profiles"));
    if (auto profiles = a.find("profiles"); profiles != a.end() && profiles->is_array()) {
        int index = 0;
        for (Json &p : *profiles) {
            const QString where = QStringLiteral("profiles[%1]").arg(index++);
            const Json *oldIdValue = member(p, "id");
            if (!isText(oldIdValue))
                continue;
            const std::string oldId = oldIdValue->get<std::string>();
            const qint64 newId = ids.lookup(oldId);
            p["id"] = newId;

            if (const Json *overwrite = member(p, "overwrite"); overwrite && overwrite->is_object()) {
                const Json o = *overwrite;
                if (const Json *standard = member(o, "standardOverwrite"); standard && standard->is_object()) {
                    int ruleIndex = 0;
                    for (const Json &added : arrayOrEmpty(member(*standard, "addedRules"))) {
                        const QString ruleWhere = where + QStringLiteral(".overwrite.standardOverwrite.addedRules[%1]").arg(ruleIndex++);
                        const qint64 ruleId = ids.lookup(requireTextId(added, ruleWhere));
                        data.rules.append(parseRule(added, ruleId));
                        data.links.append(ProfileRuleLink{newId, ruleId, RuleScene::added, std::nullopt});
                    }
                    for (const Json &disabled : arrayOrEmpty(member(*standard, "disabledRuleIds"))) {
                        if (const auto ruleId = ids.known(&disabled))
                            data.links.append(ProfileRuleLink{newId, *ruleId, RuleScene::disabled, std::nullopt});
                    }
                }
                if (const Json *scriptOverwrite = member(o, "scriptOverwrite"); scriptOverwrite && scriptOverwrite->is_object()) {
                    const auto scriptId = ids.known(member(*scriptOverwrite, "scriptId"));
                    p["scriptId"] = scriptId ? Json(*scriptId) : Json();
                }
                p["overwriteType"] = o.value("type", Json());
            }

            if (isPlainFileName(oldId)) {
                safeCopy(QDir(sourceProfiles).filePath(QString::fromStdString(oldId) + QStringLiteral(".yaml")),
                         QDir(targetProfiles).filePath(QString::number(newId) + QStringLiteral(".yaml")));
            }
            data.profiles.append(fromJson<Profile>(p));
        }
    }

    const auto current = ids.known(member(a, "currentProfileId"));
    a["currentProfileId"] = current ? Json(*current) : Json();

    data.configMap = std::move(a);
    return data;
}

QCoro::Task<MigrationData> oldToNowTask(Json settings)
{
    const QString home = appPath().homeDirPath();
    auto convert = [settings = std::move(settings), home]() mutable { return _oldToNowTask(std::move(settings), home, home); };
    co_return co_await runInBackground(std::move(convert));
}

Migration::Migration(Preferences *preferences) : _preferences(preferences) {}

Preferences &Migration::_store() const
{
    return _preferences ? *_preferences : preferences();
}

QCoro::Task<Config> Migration::migrationIfNeeded(std::optional<Json> configMap, Handler handler)
{
    int version = co_await _store().getVersion();
    _oldVersion = version;
    if (version == kCurrentVersion) {
        if (!configMap)
            co_return Config{};
        bool oldLayout = false;
        try {
            co_return Config::fromJson(*configMap);
        } catch (const std::exception &) {
            // A document of the older layout under the current version number
            // still carries its "proxiesStyle"; anything else is damage.
            const Json *proxiesStyle = member(*configMap, "proxiesStyle");
            if (!proxiesStyle)
                throw MigrationError(kLocalDataDamaged);
            oldLayout = true;
        }
        if (oldLayout)
            version = 0;
    }

    MigrationData data;
    data.configMap = configMap;
    if (version == 0 && configMap) {
        Json map = std::move(*configMap);
        if (std::optional<Json> legacy = co_await _store().getVozidConfigMap()) {
            map["patchVozidConfig"] = std::move(*legacy);
            co_await _store().clearVozidConfig();
        }
        data = co_await oldToNowTask(std::move(map));
    }
    Config config = co_await handler(std::move(data));
    co_await _store().setVersion();
    co_return config;
}

Migration &migration()
{
    static Migration instance;
    return instance;
}

Migration::Handler startupMigrationHandler(Database &database, Preferences &preferences)
{
    return [&database, &preferences](MigrationData data) -> QCoro::Task<Config> {
        const Json *configMap = data.configMap ? &*data.configMap : nullptr;
        Config config = Config::realFromJson(configMap);
        // Both start now; both are awaited before anything is thrown, so
        // neither outlives the start-up half done.
        QCoro::Task<void> restored =
            database.restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                             std::move(data.links), std::move(data.proxyGroups), false);
        QCoro::Task<bool> saved = preferences.saveConfig(config);
        Outcome<void> restoredOutcome = co_await settle(std::move(restored));
        if (!co_await std::move(saved))
            commonPrint().log(QStringLiteral("Failed to save the migrated configuration"), LogLevel::warning);
        restoredOutcome.take();
        co_return config;
    };
}

} // namespace marigold
