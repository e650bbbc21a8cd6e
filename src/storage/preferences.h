#pragma once

#include "common/service.h"
#include "common/completer.h"
#include "models/codec.h"
#include "models/config.h"
#include "platform/credential_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace marigold {

// The key-value preferences store: one JSON file in the home folder holding
// "config" (the settings document as JSON text), "version" (the data version),
// from the older layout "vozid_config", and while a conversion of that layout
// is under way "migration_ids" (its id table). The file is replaced atomically
// on every change. The WebDAV password never enters the file: it lives in the
// secure store (or its owner-only fallback file) and the document keeps "".
class Preferences {
public:
    static constexpr int kVersion = 1;

    // The home folder's store and the system's secure store.
    Preferences();
    Preferences(QString filePath, std::shared_ptr<CredentialStore> credentials, QString passwordFallbackPath);
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // False when the file exists but cannot be read as a store; every other
    // operation then answers neutrally and writes nothing.
    QCoro::Task<bool> isInit();
    // 0 when the entry is missing.
    QCoro::Task<int> getVersion();
    // False when the store did not open or the write failed.
    QCoro::Task<bool> setVersion();
    // Stores the password first, then the document without it. False when
    // either step failed; the document is written even when the password was not.
    QCoro::Task<bool> saveConfig(Config config);
    // Null when missing or not a JSON object. An empty password is refilled from
    // the secure store; a clear-text one of an older version is returned as read.
    QCoro::Task<std::optional<Json>> getConfigMap();
    QCoro::Task<std::optional<Json>> getVozidConfigMap();
    // False when the store did not open or the write failed.
    QCoro::Task<bool> clearVozidConfig();
    // The id table of an unfinished conversion of the older layout (a JSON
    // object of old id texts to new ids); null when there is none. Setting
    // null removes it. False when the store did not open or the write failed.
    QCoro::Task<std::optional<Json>> getMigrationIds();
    QCoro::Task<bool> setMigrationIds(std::optional<Json> ids);
    // Removes every entry, and the stored WebDAV password with them.
    QCoro::Task<void> clearPreferences();

    [[nodiscard]] const QString &filePath() const { return _filePath; }

private:
    [[nodiscard]] std::optional<Json> _readMap(const char *key) const;
    bool _commit(Json next);
    QCoro::Task<bool> _storePassword(Config config);

    QString _filePath;
    SecretWithFallback _davPassword;
    std::optional<Json> _data; // none when the store did not open
    Completer<bool> _opened;
    Completer<void> _saveTail;
    // Set when the stored password could not be read: an empty password in the
    // next save then means "unknown", not "removed".
    bool _passwordUnknown = false;
};

template<>
ServiceSlot<Preferences> &serviceSlot<Preferences>();

// The process-wide store, made on first use.
Preferences &preferences();

} // namespace marigold
