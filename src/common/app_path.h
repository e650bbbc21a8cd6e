#pragma once

#include <QString>

namespace marigold {

// Every file and folder location the application uses. The home folder is the
// platform's application data folder; the getters only build paths and never
// touch the file system. The standard folders are read on each call, so they
// follow the environment (tests point XDG_DATA_HOME at a temporary folder).
class AppPath {
public:
    [[nodiscard]] QString homeDirPath() const;
    [[nodiscard]] QString databasePath() const;
    [[nodiscard]] QString configFilePath() const;
    [[nodiscard]] QString profilesPath() const;
    [[nodiscard]] QString getProfilePath(const QString &id) const;
    [[nodiscard]] QString getProfilePath(qint64 id) const;
    [[nodiscard]] QString getProvidersRootPath() const;
    [[nodiscard]] QString scriptsDirPath() const;
    [[nodiscard]] QString getScriptPath(const QString &id) const;
    [[nodiscard]] QString getScriptPath(qint64 id) const;
    [[nodiscard]] QString backupFilePath() const;
    [[nodiscard]] QString restoreDirPath() const;
    [[nodiscard]] QString sharedPreferencesPath() const;
    [[nodiscard]] QString lockFilePath() const;
    // A fresh name in the temporary folder on every call ("temp" + a short id).
    [[nodiscard]] QString tempFilePath() const;
    [[nodiscard]] QString downloadDirPath() const;
    [[nodiscard]] QString executableDirPath() const;
    [[nodiscard]] QString executableExtension() const;
    [[nodiscard]] QString corePath() const;
};

const AppPath &appPath();

// The socket the core connects to: "TesseraSocket_" + 0..9999 + ".sock" in
// privateRuntimeFolder(), chosen once per run; empty when no such folder
// could be had.
const QString &unixSocketPath();

// A folder only this user can enter (ours, a real folder, mode 0700), so no
// one else can take or block names in it: `runtimeDir` ($XDG_RUNTIME_DIR) when
// it is one, else "MARIGOLD-<uid>" in `tempRoot`, made here, else a fresh
// folder in `tempRoot` when that name is held by something else. Empty when
// none can be made.
[[nodiscard]] QString privateRuntimeFolder(const QString &runtimeDir, const QString &tempRoot);

} // namespace marigold
