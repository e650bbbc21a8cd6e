/*
 * Turns a settings document that still holds profiles, scripts and rules into separate records,
 * files and a converted map, and decides at start-up whether that is needed. migrationIfNeeded
 * reads the stored version and document, has _oldToNowTask convert on a worker, and passes the
 * result to the handler. Both sides work on one id table, which the coroutine reads from the store
 * and saves again when it has grown. The writes have a fixed order: id table, database records,
 * settings, version, then removal of the old entries. An attempt that stops between two of them
 * can be repeated from what is still stored.
 */
#include "storage/migration.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/common_print.h"
#include "common/errors.h"
#include "common/file_ext.h"
#include "common/log_level.h"
#include "storage/preferences.h"
#include "common/snowflake.h"
#include "database/database.h"
#include "models/enums.h"

#include <QDateTime>
#include <QDir>

#include <exception>
#include <utility>

namespace marigold {

namespace {

// Old ids are texts; each distinct text gets one new snowflake id, whatever
// kind of record it named.
class IdTable {
public:
    // Keeps a reference, so the map must outlive the table. New ids land directly in the caller's
    // map, which is how migrationIfNeeded sees that it has grown.
    explicit IdTable(MigrationIds &ids) : _ids(ids) {}

    qint64 lookup(const std::string &oldId)
    {
        auto it = _ids.find(oldId);
        if (it == _ids.end())
            it = _ids.emplace(oldId, snowflake().id()).first;
        return it->second;
    }
    // Unlike lookup this adds nothing, so a reference to a record without an id is dropped and
    // does not get an id that no record has. It finds only what was converted before the call or
    // came from an earlier attempt.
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
    MigrationIds &_ids;
};

// A missing key, a JSON null and a parent that is no object all give nullptr, so callers test
// once. The pointer aims into the object and is good only while that entry stays in place.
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

// The empty array is static because a reference is returned; a temporary would be gone before the
// caller's loop starts.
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

// The rule of an entry, with the new id of its old one; none, and a log line
// naming the old id, when its line does not read as a rule. Its id is drawn
// only for a rule that is kept, so nothing can link to one that is not.
std::optional<Rule> parseRule(const Json &entry, const std::string &oldId, IdTable &ids)
{
    // A value that is missing or not text is parsed as an empty line, so Rule::parse decides about
    // it as about other lines.
    const Json *value = member(entry, "value");
    Rule rule;
    try {
        rule = Rule::parse(isText(value) ? text(*value) : QString(), 0);
    } catch (const ArgumentError &) {
        commonPrint().log(QStringLiteral("Migration: left out rule %1, its line is not a rule")
                              .arg(QString::fromStdString(oldId)),
                          LogLevel::warning);
        return std::nullopt;
    }
    rule.id = ids.lookup(oldId);
    return rule;
}

// The old id becomes part of a file name inside the profiles folder; an id
// that could leave that folder is not used for a path.
bool isPlainFileName(const std::string &id)
{
    // For example "abc" and "a.b" pass, while "", "..", "a/b" and "a\b" do not. A NUL is refused
    // too, since system calls end a path there.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\\') == std::string::npos && id.find('\0') == std::string::npos;
}

// Whether a stored document still needs converting. What the conversion saves
// is a Config, which always writes "proxiesStyleProps" and never the older
// "proxiesStyle"; a document like that is never converted again.
bool isOldLayout(const Json &map)
{
    // A null "proxiesStyle" counts as absent, so {"proxiesStyle": null, "proxiesStyleProps": {}}
    // is current. A map with neither key is old, and so is one that holds both with a real
    // "proxiesStyle".
    return member(map, "proxiesStyle") || !map.is_object() || !map.contains("proxiesStyleProps");
}

MigrationIds readIds(const std::optional<Json> &stored)
{
    MigrationIds ids;
    if (!stored || !stored->is_object())
        return ids;
    // An entry whose value is not an integer is dropped; its old id then gets a fresh one at the
    // next lookup.
    for (const auto &[oldId, newId] : stored->items()) {
        if (newId.is_number_integer())
            ids.emplace(oldId, newId.get<qint64>());
    }
    return ids;
}

Json writeIds(const MigrationIds &ids)
{
    Json out = Json::object();
    for (const auto &[oldId, newId] : ids)
        out[oldId] = newId;
    return out;
}

// Expects an object. For example {"isAccessControl": true, "accessControl": {"x": 1}, "vpnProps":
// {}} ends with {"x": 1, "enable": true} under both "accessControl" and "accessControlProps" of
// "vpnProps". Without a "vpnProps" object there is nowhere to put it and only "enable" is set.
void convertAccessControl(Json &a)
{
    Json *vpn = a.contains("vpnProps") && a["vpnProps"].is_object() ? &a["vpnProps"] : nullptr;
    if (auto old = a.find("accessControl"); old != a.end() && old->is_object()) {
        (*old)["enable"] = a.value("isAccessControl", Json());
        if (vpn)
            (*vpn)["accessControl"] = *old;
    }
    // With no top-level "accessControl" object this takes the one already inside "vpnProps", or
    // null when there is none either.
    if (vpn)
        (*vpn)["accessControlProps"] = vpn->value("accessControl", Json());
}

} // namespace

MigrationData _oldToNowTask(Json a, const QString &source, const QString &target, MigrationIds *known)
{
    if (!a.is_object())
        throw JsonReadError("settings: expected an object");
    MigrationIds local;
    // Without a table from the caller the ids live in the local map and are forgotten on return,
    // so a second run would draw different ones.
    IdTable ids(known ? *known : local);
    MigrationData data;

    convertAccessControl(a);
    // The new names are added beside the old ones, which stay in the map. An old key that is
    // missing gives null under its new name.
    a["davProps"] = a.value("dav", Json());
    Json setting = a.contains("appSetting") && a["appSetting"].is_object() ? a["appSetting"] : Json::object();
    setting["restoreStrategy"] = setting.value("recoveryStrategy", Json());
    a["appSettingProps"] = std::move(setting);
    a["proxiesStyleProps"] = a.value("proxiesStyle", Json());

    const Json *scripts = member(a, "scripts");
    // The top-level list wins when it has entries; a missing or empty one falls back to
    // "scriptProps.scripts". Scripts are converted before the profiles, because a profile's
    // "scriptId" is resolved against the ids drawn here.
    if (!scripts || !scripts->is_array() || scripts->empty()) {
        const Json *scriptProps = member(a, "scriptProps");
        scripts = scriptProps ? member(*scriptProps, "scripts") : nullptr;
    }
    const QString scriptsDir = QDir(target).filePath(QStringLiteral("scripts"));
    for (const Json &entry : arrayOrEmpty(scripts)) {
        const Json *id = member(entry, "id");
        const Json *content = member(entry, "content");
        const Json *label = member(entry, "label");
        // Checked before an id is drawn, so a script that is skipped gets no id in this run for a
        // profile to refer to.
        if (!isText(id) || !isText(content) || !isText(label))
            continue;
        const qint64 newId = ids.lookup(id->get<std::string>());
        // The file is named after the new id: if "s1" became 42, its content goes to
        // scripts/42.js. A repeated attempt with the same table overwrites that file and adds no
        // second one.
        safeWriteAsString(QDir(scriptsDir).filePath(QString::number(newId) + QStringLiteral(".js")), text(*content));
        data.scripts.append(Script{newId, text(*label), QDateTime::currentDateTime()});
    }

    if (auto rules = a.find("rules"); rules != a.end() && rules->is_array()) {
        int index = 0;
        for (Json &entry : *rules) {
            // The index also counts rules that are left out, so "rules[2].id" in an error is the
            // position in the document. The id is read before the line is parsed; a bad id
            // therefore fails the conversion even when the line would have been skipped.
            const std::string oldId = requireTextId(entry, QStringLiteral("rules[%1]").arg(index++));
            const std::optional<Rule> rule = parseRule(entry, oldId, ids);
            if (!rule)
                continue;
            entry["id"] = rule->id;
            data.rules.append(*rule);
            // The first field is the profile. It stays empty here because these rules come from
            // the top-level list and belong to no single profile.
            data.links.append(ProfileRuleLink{std::nullopt, rule->id, std::nullopt, std::nullopt});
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
                // A copy, because p gains "scriptId" and "overwriteType" below while parts of the
                // old overwrite are still being read through pointers.
                const Json o = *overwrite;
                if (const Json *standard = member(o, "standardOverwrite"); standard && standard->is_object()) {
                    int ruleIndex = 0;
                    for (const Json &added : arrayOrEmpty(member(*standard, "addedRules"))) {
                        const QString ruleWhere = where + QStringLiteral(".overwrite.standardOverwrite.addedRules[%1]").arg(ruleIndex++);
                        const std::optional<Rule> rule = parseRule(added, requireTextId(added, ruleWhere), ids);
                        if (!rule)
                            continue;
                        data.rules.append(*rule);
                        data.links.append(ProfileRuleLink{newId, rule->id, RuleScene::added, std::nullopt});
                    }
                    for (const Json &disabled : arrayOrEmpty(member(*standard, "disabledRuleIds"))) {
                        // Works because the top-level rules and this profile's added rules were
                        // converted first. With "r1" known as 42 and "r9" unknown, the list ["r1",
                        // "r9"] gives one link, to 42.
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

            // A profile whose old id fails this test still becomes a record; only its file is not
            // copied.
            if (isPlainFileName(oldId)) {
                safeCopy(QDir(sourceProfiles).filePath(QString::fromStdString(oldId) + QStringLiteral(".yaml")),
                         QDir(targetProfiles).filePath(QString::number(newId) + QStringLiteral(".yaml")));
            }
            // Must come after the edits above, since the record takes its new id, script and
            // overwrite type from p.
            data.profiles.append(fromJson<Profile>(p));
        }
    }

    // Resolved after the loop, when the profiles have their new ids; a selection that matches no
    // known id becomes null.
    const auto current = ids.known(member(a, "currentProfileId"));
    a["currentProfileId"] = current ? Json(*current) : Json();

    data.configMap = std::move(a);
    return data;
}

QCoro::Task<MigrationData> oldToNowTask(Json settings, MigrationIds *ids)
{
    // Read here, before the work moves to the worker, which then uses only the captured path. The
    // lambda is mutable so that the settings can be moved on instead of copied.
    const QString home = appPath().homeDirPath();
    // The id table is the caller's, who waits for the worker to finish.
    auto convert = [settings = std::move(settings), home, ids]() mutable {
        return _oldToNowTask(std::move(settings), home, home, ids);
    };
    co_return co_await runInBackground(std::move(convert));
}

Migration::Migration(Preferences *preferences) : _preferences(preferences) {}

Preferences &Migration::_store() const
{
    // Looked up at each use, so constructing a Migration does not yet create the process-wide
    // store.
    return _preferences ? *_preferences : preferences();
}

QCoro::Task<Config> Migration::migrationIfNeeded(std::optional<Json> configMap, Handler handler)
{
    Preferences &store = _store();
    int version = co_await store.getVersion();
    _oldVersion = version;
    if (version == kCurrentVersion) {
        std::optional<Config> current;
        if (!configMap) {
            current = Config{};
        } else {
            try {
                current = Config::fromJson(*configMap);
            } catch (const std::exception &) {
                // A document of the older layout under the current version number
                // still carries its "proxiesStyle"; anything else is damage.
                if (!member(*configMap, "proxiesStyle"))
                    throw MigrationError(kLocalDataDamaged);
            }
        }
        if (current) {
            // A start that ended right after writing the version left these.
            co_await _clearLeftovers();
            co_return std::move(*current);
        }
        // Reached when the document failed to read as a Config but still has "proxiesStyle".
        // Treating it as version 0 sends it through the conversion below, while _oldVersion keeps
        // the number that was read.
        version = 0;
    }

    // A store that never opened writes nothing; the start-up reports it as
    // the corrupt-store case, so its refusals are not failures here.
    const bool storeOpen = co_await store.isInit();
    MigrationData data;
    // What the handler gets when nothing is converted: the document as it stands, or none, and no
    // records.
    data.configMap = configMap;
    if (version == 0 && configMap && isOldLayout(*configMap)) {
        Json map = std::move(*configMap);
        if (std::optional<Json> legacy = co_await store.getVozidConfigMap())
            map["patchVozidConfig"] = std::move(*legacy);
        MigrationIds ids = readIds(co_await store.getMigrationIds());
        // The conversion only adds ids, so comparing sizes shows whether there is something to
        // save: 12 before and 12 after means a repeated attempt that found all its ids. The save
        // must precede the handler, or a stop after the records were written would make the next
        // start draw new ids and store them twice.
        const std::size_t before = ids.size();
        data = co_await oldToNowTask(std::move(map), &ids);
        if (ids.size() != before) {
            const bool saved = co_await store.setMigrationIds(writeIds(ids));
            if (!saved && storeOpen)
                throw MigrationError("Cannot save the ids of the converted data");
        }
        _reached(MigrationStep::idsSaved);
    }
    Config config = co_await handler(std::move(data));
    // Only after the handler has finished: from the next start on, this number makes
    // migrationIfNeeded return the stored document without calling the handler.
    const bool versionSaved = co_await store.setVersion();
    if (!versionSaved && storeOpen)
        throw MigrationError("Cannot save the data version");
    _reached(MigrationStep::versionSaved);
    co_await _clearLeftovers();
    co_return config;
}

QCoro::Task<void> Migration::_clearLeftovers()
{
    // Last: once the version is written these are never read again, so a
    // failure here only leaves them behind, and the next start tries again.
    // Neither call writes when its entry is already gone.
    Preferences &store = _store();
    const bool legacyCleared = co_await store.clearVozidConfig();
    const bool idsCleared = co_await store.setMigrationIds(std::nullopt);
    if ((!legacyCleared || !idsCleared) && co_await store.isInit())
        commonPrint().log(QStringLiteral("Migration: cannot remove the entries of the older layout"), LogLevel::warning);
}

void Migration::_reached(MigrationStep step) const
{
    if (_observer)
        _observer(step);
}

Migration &migration()
{
    static Migration instance;
    return instance;
}

Migration::Handler startupMigrationHandler(Database &database, Preferences &preferences, MigrationObserver observer)
{
    // The captures live in the closure and not in the coroutine's frame, so the Handler must
    // outlive the task it returns; migrationIfNeeded holds it as a parameter while it waits. The
    // database and the preferences are held by reference and must outlive the handler too.
    return [&database, &preferences, observer](MigrationData data) -> QCoro::Task<Config> {
        const Json *configMap = data.configMap ? &*data.configMap : nullptr;
        // Built before the records are moved out and written, so a document that cannot become a
        // Config fails before the database is touched.
        Config config = Config::realFromJson(configMap);
        // The records first: the stored document still holds them until the
        // converted one replaces it, so a failure here loses nothing.
        QCoro::Task<void> restored =
            database.restore(std::move(data.profiles), std::move(data.scripts), std::move(data.rules),
                             std::move(data.links), std::move(data.proxyGroups), false);
        co_await std::move(restored);
        if (observer)
            observer(MigrationStep::databaseWritten);
        // The result is also false when only the WebDAV password could not be stored, and that
        // fails the start-up as well.
        const bool saved = co_await preferences.saveConfig(config);
        if (!saved && co_await preferences.isInit())
            throw MigrationError("Cannot save the migrated settings");
        if (observer)
            observer(MigrationStep::configSaved);
        co_return config;
    };
}

} // namespace marigold
