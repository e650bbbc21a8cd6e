// Runs one step of the preferences store or the account token store against
// this machine's secure store and prints what it saw as one JSON line. The
// keyring tests start it inside a session bus of their own, so nothing
// touches the user's real keyring.
//
//   status          exit 0 when a secure store is usable, 3 when not
//   save PASSWORD   saves a config whose WebDAV account has that password
//   drop            saves a config without a WebDAV account
//   load            reads the config map back
//   token-write T   writes the account token
//   token-read      reads it back
//   token-delete    deletes it

#include "account/mari_account_token_store.h"
#include "common/app_path.h"
#include "storage/preferences.h"
#include "platform/credential_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>

using namespace marigold;

namespace {

Json fileState(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return nullptr;
    Json state = Json::object();
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        state["mode"] = static_cast<int>(info.st_mode & 07777);
    if (file.open(QIODevice::ReadOnly))
        state["text"] = file.readAll().toStdString();
    return state;
}

int tokenStep(const QString &command, const QStringList &args)
{
    MariAccountTokenStore &store = mariAccountTokenStore();
    Json out = Json::object();
    if (command == QStringLiteral("token-write") && args.size() == 1)
        QCoro::waitFor(store.write(args.first()));
    else if (command == QStringLiteral("token-delete"))
        QCoro::waitFor(store.remove());
    else if (command != QStringLiteral("token-read"))
        return 2;
    const std::optional<QString> token = QCoro::waitFor(store.read());
    out["token"] = token ? Json(token->toStdString()) : Json(nullptr);
    out["fallback"] = fileState(store.fallbackPath());
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MARIGOLD"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString command = args.first();

    if (command == QStringLiteral("status"))
        return QCoro::waitFor(secureStoreAvailable()) ? 0 : 3;

    if (command.startsWith(QStringLiteral("token-")))
        return tokenStep(command, args.mid(1));

    Preferences prefs;
    Json out = Json::object();
    if (command == QStringLiteral("save") && args.size() == 2) {
        Config config;
        config.davProps = DAVProps{QStringLiteral("http://127.0.0.1:1/dav"), QStringLiteral("me"), args.at(1),
                                   QStringLiteral("backup.zip")};
        out["saved"] = QCoro::waitFor(prefs.saveConfig(config));
    } else if (command == QStringLiteral("drop")) {
        out["saved"] = QCoro::waitFor(prefs.saveConfig(Config{}));
    } else if (command == QStringLiteral("load")) {
        const std::optional<Json> map = QCoro::waitFor(prefs.getConfigMap());
        out["map"] = map ? *map : Json(nullptr);
    } else {
        return 2;
    }
    out["store"] = fileState(prefs.filePath());
    out["fallback"] = fileState(QDir(appPath().homeDirPath()).filePath(QStringLiteral(".webdav_password")));
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
