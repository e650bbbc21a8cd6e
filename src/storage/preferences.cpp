/*
 * Holds the preferences as one JSON object in memory, backed by a file that is read once in the
 * constructor. The operations first wait for _opened, whose value tells whether _data exists. A
 * change is made on a copy of _data and given to _commit, which writes the file and then replaces
 * the object in memory. The WebDAV password takes a separate path through _davPassword: saveConfig
 * takes it out of the document and getConfigMap puts it back.
 */
#include "storage/preferences.h"

#include "common/app_path.h"
#include "common/common_print.h"
#include "common/file_ext.h"
#include "common/json_ext.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace marigold {

namespace {

constexpr const char *kConfigKey = "config";
constexpr const char *kVersionKey = "version";
constexpr const char *kVozidConfigKey = "vozid_config";
constexpr const char *kMigrationIdsKey = "migration_ids";
const QString kPasswordKey = QStringLiteral("webdav_password");

void warn(const QString &text)
{
    commonPrint().log(QStringLiteral("Preferences: ") + text, LogLevel::warning);
}

// A stored document that is no JSON object (or nests past the limit) counts as unreadable.
std::optional<Json> parseObject(std::string_view text)
{
    // Text such as "[1]" parses but is no object, so it gives none without a log line here; text
    // that does not parse is logged.
    try {
        Json parsed = parseOutsideJson<Json>(text);
        if (parsed.is_object())
            return parsed;
    } catch (const JsonReadError &error) {
        warn(QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

bool isEmptyPassword(const Json &dav)
{
    // Missing, null and "" all count as empty. Expects an object, which getConfigMap checks first.
    const auto it = dav.find("password");
    return it == dav.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string &>().empty());
}

} // namespace

Preferences::Preferences()
    : Preferences(appPath().sharedPreferencesPath(), defaultCredentialStore(),
                  QDir(appPath().homeDirPath()).filePath(QStringLiteral(".webdav_password")))
{
}

Preferences::Preferences(QString filePath, std::shared_ptr<CredentialStore> credentials, QString passwordFallbackPath)
    : _filePath(std::move(filePath))
    , _davPassword(std::move(credentials), kPasswordKey, std::move(passwordFallbackPath))
{
    // A missing file is a new, empty store and counts as open. A file that cannot be opened or
    // parsed leaves _data empty, which keeps later calls from overwriting it.
    QFile file(_filePath);
    if (!file.exists()) {
        _data = Json::object();
    } else if (file.open(QIODevice::ReadOnly)) {
        if (std::optional<Json> parsed = parseObject(file.readAll().toStdString()))
            _data = std::move(*parsed);
    }
    if (!_data)
        warn(QStringLiteral("the store file cannot be read"));
    _opened.complete(_data.has_value());
    // Completed at once because the first saveConfig waits on it and there is no earlier save that
    // would complete it.
    _saveTail.complete();
}

QCoro::Task<bool> Preferences::isInit()
{
    co_return co_await _opened;
}

QCoro::Task<int> Preferences::getVersion()
{
    // This check also guards the access to _data below: _opened is true exactly when _data was
    // filled.
    if (!co_await _opened)
        co_return 0;
    // Examples: 1 gives 1, the text "1" gives 0, and 4294967297 gives 0 where a plain cast to int
    // would give 1. Signed and unsigned numbers are read apart so that a huge unsigned value is
    // not first turned into a negative one.
    const auto it = _data->find(kVersionKey);
    if (it == _data->end() || !it->is_number_integer())
        co_return 0;
    // Out of range reads as absent, never as a wrapped number.
    if (it->is_number_unsigned())
        co_return std::in_range<int>(it->get<std::uint64_t>()) ? int(it->get<std::uint64_t>()) : 0;
    co_return std::in_range<int>(it->get<std::int64_t>()) ? int(it->get<std::int64_t>()) : 0;
}

QCoro::Task<bool> Preferences::setVersion()
{
    if (!co_await _opened)
        co_return false;
    Json next = *_data;
    next[kVersionKey] = kVersion;
    co_return _commit(std::move(next));
}

QCoro::Task<bool> Preferences::saveConfig(Config config)
{
    if (!co_await _opened)
        co_return false;
    // One save at a time, in call order: a slow secure store must not let an
    // older document land after a newer one.
    const Completer<void> previous = _saveTail;
    // Each save waits on the completer it found and leaves its own for the next: with saves A, B
    // and C, B waits for A and C for B. Nothing is awaited between reading and replacing
    // _saveTail, so another save cannot slip in there and pick the same predecessor.
    Completer<void> mine;
    _saveTail = mine;
    co_await previous;

    // _storePassword catches a failing secure store and returns false, so the document is still
    // written and the next save in line is released.
    const bool passwordStored = co_await _storePassword(config);
    Json document = config.toJson();
    if (auto dav = document.find("davProps"); dav != document.end() && dav->is_object())
        (*dav)["password"] = "";
    // Copied only after the waits above. Another operation may have committed in the meantime, and
    // an earlier copy would undo its change.
    Json next = *_data;
    // Stored as JSON text inside the JSON file, the form _readMap expects.
    next[kConfigKey] = document.dump();
    const bool written = _commit(std::move(next));
    mine.complete();
    co_return written && passwordStored;
}

QCoro::Task<bool> Preferences::_storePassword(Config config)
{
    const QString password = config.davProps ? config.davProps->password : QString();
    try {
        if (!password.isEmpty()) {
            // The flag is cleared only once the write has succeeded; an exception skips that line
            // and the old state stays.
            co_await _davPassword.write(password);
            _passwordUnknown = false;
        } else if (!config.davProps || !_passwordUnknown) {
            // An empty password removes the stored one, unless reading it failed earlier; then it
            // is left alone and the save still counts as successful. A config without "davProps"
            // removes it in either case.
            co_await _davPassword.remove();
            _passwordUnknown = false;
        }
        co_return true;
    } catch (const std::exception &error) {
        warn(QStringLiteral("cannot store the WebDAV password: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap()
{
    if (!co_await _opened)
        co_return std::nullopt;
    std::optional<Json> map = _readMap(kConfigKey);
    if (!map)
        co_return std::nullopt;
    const auto dav = map->find("davProps");
    // Only an empty password is looked up, so the secure store is not asked when there is no
    // "davProps" object or the document carries a password itself.
    if (dav == map->end() || !dav->is_object() || !isEmptyPassword(*dav))
        co_return map;

    std::optional<QString> stored;
    try {
        stored = co_await _davPassword.read();
    } catch (const std::exception &error) {
        // The settings still load; the password stays empty for this run and
        // the next save keeps the stored one.
        _passwordUnknown = true;
        warn(QStringLiteral("cannot read the WebDAV password: ") + QString::fromUtf8(error.what()));
    }
    if (stored)
        (*map)["davProps"]["password"] = stored->toStdString();
    co_return map;
}

QCoro::Task<std::optional<Json>> Preferences::getVozidConfigMap()
{
    if (!co_await _opened)
        co_return std::nullopt;
    // Named first: g++ 12 leaks the frame on "co_return f()" of an empty optional.
    std::optional<Json> map = _readMap(kVozidConfigKey);
    co_return map;
}

QCoro::Task<bool> Preferences::clearVozidConfig()
{
    if (!co_await _opened)
        co_return false;
    if (!_data->contains(kVozidConfigKey))
        co_return true;
    Json next = *_data;
    next.erase(kVozidConfigKey);
    co_return _commit(std::move(next));
}

QCoro::Task<std::optional<Json>> Preferences::getMigrationIds()
{
    if (!co_await _opened)
        co_return std::nullopt;
    std::optional<Json> ids = _readMap(kMigrationIdsKey);
    co_return ids;
}

QCoro::Task<bool> Preferences::setMigrationIds(std::optional<Json> ids)
{
    if (!co_await _opened)
        co_return false;
    if (!ids && !_data->contains(kMigrationIdsKey))
        co_return true;
    Json next = *_data;
    // Stored as text, like the settings, because _readMap takes an entry that is not a string for
    // missing.
    if (ids)
        next[kMigrationIdsKey] = ids->dump();
    else
        next.erase(kMigrationIdsKey);
    co_return _commit(std::move(next));
}

QCoro::Task<void> Preferences::clearPreferences()
{
    if (!co_await _opened)
        co_return;
    // An empty object and not null, so that _data stays an object and later lookups and inserts
    // work as in a new store.
    _commit(Json::object());
    try {
        co_await _davPassword.remove();
        _passwordUnknown = false;
    } catch (const std::exception &error) {
        warn(QStringLiteral("cannot remove the WebDAV password: ") + QString::fromUtf8(error.what()));
    }
}

// Reads _data without a check, so callers must have seen _opened give true. An entry looks like
// "config": "{\"a\":1}" and is parsed a second time here.
std::optional<Json> Preferences::_readMap(const char *key) const
{
    const auto it = _data->find(key);
    if (it == _data->end() || !it->is_string())
        return std::nullopt;
    return parseObject(it->get_ref<const std::string &>());
}

// The file comes first: when writing it fails, _data still holds the old content and memory and
// file agree. Replacing _data first would let later reads return a change that was not saved.
bool Preferences::_commit(Json next)
{
    try {
        safeWriteAsString(_filePath, QString::fromStdString(next.dump()));
    } catch (const FileError &error) {
        warn(QString::fromUtf8(error.what()));
        return false;
    }
    _data = std::move(next);
    return true;
}

template<>
ServiceSlot<Preferences> &serviceSlot<Preferences>()
{
    static ServiceSlot<Preferences> slot(madeOnFirstUse<Preferences>);
    return slot;
}

Preferences &preferences()
{
    return serviceSlot<Preferences>().get();
}

} // namespace marigold
