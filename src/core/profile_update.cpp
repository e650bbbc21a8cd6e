#include "core/profile_update.h"

#include "common/app_path.h"
#include "common/background_task.h"
#include "common/extensions.h"
#include "common/file_ext.h"
#include "net/request.h"
#include "common/utils.h"
#include "core/state_error.h"
#include "l10n/app_localizations.h"

#include <QFile>
#include <QFileInfo>

namespace marigold {

namespace {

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

QCoro::Task<void> ProfileExtension::validateFile(QString path, ConfigValidator *core)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        throw ProfileConfigException(currentAppLocalizations().localProfileUnavailable());
    const QString message = co_await core->validateConfig(path);
    if (!message.isEmpty())
        throw ProfileConfigException(message);
}

QCoro::Task<void> ProfileExtension::validateLocalConfig(Profile profile, ConfigValidator *core)
{
    co_await validateFile(appPath().getProfilePath(profile.id), core);
}

QCoro::Task<Profile> ProfileExtension::saveFile(Profile profile, QByteArray bytes, SessionCheck isCurrent,
                                                ConfigValidator *core)
{
    // The new bytes wait under a temporary name beside the profile: the core
    // checks that file, and only a valid one replaces the profile, in one
    // step. Dropped on every other path. Bytes the profile already holds are
    // neither written nor checked again: the file stays as the core and the
    // profile's watch know it.
    const QString path = appPath().getProfilePath(profile.id);
    auto writer = std::make_shared<AtomicFileWriter>(path);
    // Reading, writing and flushing a large file would stall the UI loop. A
    // named closure: g++ 12 mishandles temporaries inside a co_await expression.
    auto write = [writer, path, bytes = std::move(bytes)] {
        QFile stored(path);
        if (stored.size() == bytes.size() && stored.open(QIODevice::ReadOnly) && stored.readAll() == bytes)
            return false;
        writer->write(bytes);
        writer->sync();
        return true;
    };
    const bool changed = co_await runInBackground(std::move(write));

    if (changed)
        co_await validateFile(writer->temporaryPath(), core);
    if (!isCurrent || !isCurrent())
        throw StateError("Subscription session changed");
    if (changed)
        writer->commit();

    profile.lastUpdateDate = QDateTime::currentDateTime();
    co_return profile;
}

QCoro::Task<Profile> ProfileExtension::update(Profile profile, SessionCheck isCurrent, ConfigValidator *core,
                                              Request *request)
{
    const HttpResponse response = co_await request->getFileResponseForUrl(profile.url);
    const auto disposition = response.header("content-disposition");
    const auto userInfo = response.header("subscription-userinfo");
    const QList<std::optional<QString>> fallbacks{dispositionName(disposition), QString::number(profile.id)};
    profile.label = takeFirstValid(profile.label, fallbacks);
    profile.subscriptionInfo = SubscriptionInfo::formHString(userInfo);
    co_return co_await saveFile(std::move(profile), response.body.value_or(QByteArray()), std::move(isCurrent), core);
}

} // namespace marigold
