#pragma once

#include "common/errors.h"
#include "models/codec.h"
#include "models/enums.h"
#include "models/ordered_set.h"
#include "models/time_codec.h"

#include <QDateTime>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace marigold {

// The quota a subscription server reports, in bytes; `expire` as the server sends it.
struct SubscriptionInfo {
    static constexpr std::string_view typeName = "SubscriptionInfo";

    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;
    qint64 expire = 0;

    static constexpr auto fields()
    {
        return std::tuple{field("upload", &SubscriptionInfo::upload), field("download", &SubscriptionInfo::download),
                          field("total", &SubscriptionInfo::total), field("expire", &SubscriptionInfo::expire)};
    }
    bool operator==(const SubscriptionInfo &) const = default;

    // Reads a "subscription-userinfo" header value ("upload=1; download=2; ...");
    // anything missing or unreadable counts as 0.
    [[nodiscard]] static SubscriptionInfo formHString(const std::optional<QString> &header);
};

// One configuration file of the core with what the application keeps about it.
struct Profile {
    static constexpr std::string_view typeName = "Profile";

    qint64 id = 0;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<QDateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration = std::chrono::hours(24);
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    OrderedMap<QString> selectedMap;
    OrderedSet<QString> unfoldSet;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    std::optional<int> order;

    static constexpr auto fields()
    {
        using P = Profile;
        return std::tuple{field("id", &P::id).required(),
                          field("label", &P::label),
                          field("currentGroupName", &P::currentGroupName),
                          field("url", &P::url),
                          field("lastUpdateDate", &P::lastUpdateDate),
                          field("autoUpdateDuration", &P::autoUpdateDuration).required(),
                          field("subscriptionInfo", &P::subscriptionInfo),
                          field("autoUpdate", &P::autoUpdate),
                          field("selectedMap", &P::selectedMap),
                          field("unfoldSet", &P::unfoldSet),
                          field("overwriteType", &P::overwriteType),
                          field("scriptId", &P::scriptId),
                          field("order", &P::order)};
    }
    bool operator==(const Profile &) const = default;

    // The account's subscription profile before its first download.
    [[nodiscard]] static Profile normal();
};

// The first profile with that id; a missing id matches nothing.
[[nodiscard]] std::optional<Profile> getProfile(const QList<Profile> &profiles, std::optional<qint64> id);
// The profile with a label no other profile of the list carries: "Home" becomes
// "Home(1)", "Home(1)" becomes "Home(2)". A label that is already unique is kept
// as it is, blanks included.
[[nodiscard]] Profile optimizeLabel(const QList<Profile> &profiles, const Profile &profile);

// An override script; its text lives in a file named by the id.
struct Script {
    static constexpr std::string_view typeName = "Script";

    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;

    static constexpr auto fields()
    {
        return std::tuple{field("id", &Script::id).required(), field("label", &Script::label).required(),
                          field("lastUpdateTime", &Script::lastUpdateTime).required()};
    }
    bool operator==(const Script &) const = default;

    [[nodiscard]] static Script create(const QString &label);
};

// Null for a null id, even when a script exists.
[[nodiscard]] std::optional<Script> getScript(const QList<Script> &scripts, std::optional<qint64> id);

// Ties an added rule to a profile.
struct ProfileRuleLink {
    static constexpr std::string_view typeName = "ProfileRuleLink";

    std::optional<qint64> profileId;
    qint64 ruleId = 0;
    std::optional<RuleScene> scene;
    std::optional<QString> order;

    static constexpr auto fields()
    {
        using L = ProfileRuleLink;
        return std::tuple{field("profileId", &L::profileId), field("ruleId", &L::ruleId).required(),
                          field("scene", &L::scene), field("order", &L::order)};
    }
    bool operator==(const ProfileRuleLink &) const = default;

    // "3_7_added": profile id, rule id and scene, leaving out what is null.
    [[nodiscard]] QString key() const;
};

// A profile file that is missing, empty or refused by the core.
class ProfileConfigException : public Error {
public:
    explicit ProfileConfigException(const QString &reason) : Error(reason, reason) {}
    [[nodiscard]] const QString &reason() const { return message(); }
    [[nodiscard]] QString toString() const { return message(); }
};

} // namespace marigold
