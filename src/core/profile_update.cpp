#include "core/profile_update.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/extensions.h"
#include "common/file_ext.h"
#include "net/request.h"
#include "common/utils.h"
#include "core/state_error.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace marigold {

namespace {

[[noreturn]] void fileFailure(const QString &what, const QString &path, const QString &reason)
{
    throw FileError((what + QStringLiteral(" ") + path + QStringLiteral(": ") + reason).toStdString());
}

void writeFlushed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileFailure(QStringLiteral("Cannot write"), path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fileFailure(QStringLiteral("Cannot write"), path, file.errorString());
    if (::fsync(file.handle()) != 0)
        fileFailure(QStringLiteral("Cannot flush"), path, QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
}

// The disposition name only ever becomes a label; a malformed one is ignored.
std::optional<QString> dispositionName(const std::optional<QString> &header)
{
    try {
        return utils().getFileNameForDisposition(header);
    } catch (const DispositionError &) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<void> ProfileExtension::validateFile(QString path, ConfigValidator &core)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        throw ProfileConfigException(currentAppLocalizations().localProfileUnavailable());
    const QString message = co_await core.validateConfig(path);
    if (!message.isEmpty())
        throw ProfileConfigException(message);
}

QCoro::Task<void> ProfileExtension::validateLocalConfig(Profile profile, ConfigValidator &core)
{
    co_await validateFile(appPath().getProfilePath(profile.id), core);
}

QCoro::Task<Profile> ProfileExtension::saveFile(Profile profile, QByteArray bytes, SessionCheck isCurrent,
                                                ConfigValidator &core)
{
    const QString profilesPath = appPath().profilesPath();
    if (!QDir().mkpath(profilesPath))
        fileFailure(QStringLiteral("Cannot create folder"), profilesPath, QStringLiteral("permission denied"));
    // Removed with its contents when this frame ends, on every path.
    QTemporaryDir temp(profilesPath + QStringLiteral("/.profile-XXXXXX"));
    if (!temp.isValid())
        fileFailure(QStringLiteral("Cannot create folder"), profilesPath, temp.errorString());
    const QString tempFile = temp.filePath(QStringLiteral("config.yaml"));
    // Writing and flushing a large file would stall the UI loop. A named
    // closure: g++ 12 mishandles temporaries inside a co_await expression.
    auto write = [tempFile, bytes = std::move(bytes)] {
        writeFlushed(tempFile, bytes);
        return true;
    };
    co_await runInBackground(std::move(write));

    co_await validateFile(tempFile, core);
    if (!isCurrent || !isCurrent())
        throw StateError("Subscription session changed");

    const QString target = appPath().getProfilePath(profile.id);
    std::error_code error;
    // rename(2) replaces the old file in one step.
    std::filesystem::rename(tempFile.toStdString(), target.toStdString(), error);
    if (error)
        fileFailure(QStringLiteral("Cannot replace"), target, QString::fromStdString(error.message()));

    profile.lastUpdateDate = QDateTime::currentDateTime();
    co_return profile;
}

QCoro::Task<Profile> ProfileExtension::update(Profile profile, SessionCheck isCurrent, ConfigValidator &core,
                                              Request &request)
{
    const HttpResponse response = co_await request.getFileResponseForUrl(profile.url);
    const auto disposition = response.header("content-disposition");
    const auto userInfo = response.header("subscription-userinfo");
    const QList<std::optional<QString>> fallbacks{dispositionName(disposition), QString::number(profile.id)};
    profile.label = takeFirstValid(profile.label, fallbacks);
    profile.subscriptionInfo = SubscriptionInfo::formHString(userInfo);
    co_return co_await saveFile(std::move(profile), response.body.value_or(QByteArray()), std::move(isCurrent), core);
}

} // namespace marigold
