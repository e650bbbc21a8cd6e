#pragma once

// The account service's records, and the account block of the stored configuration.

#include "models/codec.h"
#include "models/profile.h"

#include <QDateTime>

#include <optional>

namespace marigold {

// The account service is loose about types: numbers arrive as texts, texts as
// numbers. These readers never fail.
namespace detail {
// Null gives none; a number keeps its integer part; anything else is read as
// decimal or 0x-hexadecimal text, and text that does not parse gives none.
[[nodiscard]] std::optional<qint64> mariAsInt(const Json &value);
[[nodiscard]] QString mariText(const Json *value);
[[nodiscard]] std::optional<qint64> mariOptionalInt(const Json *value);
[[nodiscard]] qint64 mariIntOrZero(const Json *value);
} // namespace detail

struct MariUserInfo {
    static constexpr std::string_view typeName = "MariUserInfo";

    QString email;
    std::optional<qint64> balance;
    std::optional<qint64> commissionBalance;

    static constexpr auto fields()
    {
        using U = MariUserInfo;
        return std::tuple{field("email", &U::email).readWith(&detail::mariText),
                          field("balance", &U::balance).readWith(&detail::mariOptionalInt),
                          field("commissionBalance", "commission_balance", &U::commissionBalance)
                              .readWith(&detail::mariOptionalInt)};
    }
    bool operator==(const MariUserInfo &) const = default;

    // Anything but an object gives the empty user.
    [[nodiscard]] static MariUserInfo fromJson(const Json &json);
};

struct MariPlan {
    static constexpr std::string_view typeName = "MariPlan";

    std::optional<qint64> id;
    QString name;
    std::optional<qint64> transferEnable;

    static constexpr auto fields()
    {
        using P = MariPlan;
        return std::tuple{field("id", &P::id).readWith(&detail::mariOptionalInt),
                          field("name", &P::name).readWith(&detail::mariText),
                          field("transferEnable", "transfer_enable", &P::transferEnable)
                              .readWith(&detail::mariOptionalInt)};
    }
    bool operator==(const MariPlan &) const = default;

    // Anything but an object gives the empty plan.
    [[nodiscard]] static MariPlan fromJson(const Json &json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
};

namespace detail {
[[nodiscard]] MariPlan mariPlan(const Json *value);
}

// The account's subscription: quota, usage, expiry and the profile's address.
struct MariSubscribe {
    static constexpr std::string_view typeName = "MariSubscribe";

    QString email;
    QString subscribeUrl;
    qint64 u = 0;
    qint64 d = 0;
    qint64 transferEnable = 0;
    qint64 expiredAt = 0; // seconds since the epoch; 0 = no expiry
    std::optional<qint64> planId;
    MariPlan plan;

    static constexpr auto fields()
    {
        using S = MariSubscribe;
        // The subscription URL carries the account's access token: never printed.
        return std::tuple{field("email", &S::email).readWith(&detail::mariText),
                          field("subscribeUrl", "subscribe_url", &S::subscribeUrl).readWith(&detail::mariText).secret(),
                          field("u", &S::u).readWith(&detail::mariIntOrZero),
                          field("d", &S::d).readWith(&detail::mariIntOrZero),
                          field("transferEnable", "transfer_enable", &S::transferEnable)
                              .readWith(&detail::mariIntOrZero),
                          field("expiredAt", "expired_at", &S::expiredAt).readWith(&detail::mariIntOrZero),
                          field("planId", "plan_id", &S::planId).readWith(&detail::mariOptionalInt),
                          field("plan", &S::plan).readWith(&detail::mariPlan)};
    }
    bool operator==(const MariSubscribe &) const = default;

    // Never fails; anything but an object gives the empty subscription.
    [[nodiscard]] static MariSubscribe fromJson(const Json &json);
    [[nodiscard]] Json toJson() const { return marigold::toJson(*this); }
    // What the configuration keeps: everything but the subscription URL.
    [[nodiscard]] Json toCacheJson() const;
    [[nodiscard]] SubscriptionInfo subscriptionInfo() const { return {u, d, transferEnable, expiredAt}; }
};

// The signed-in account as the configuration document keeps it.
struct MariAccountProps {
    static constexpr std::string_view typeName = "MariAccountProps";

    std::optional<QString> email;
    std::optional<qint64> managedProfileId;
    std::optional<QDateTime> lastSyncAt;
    std::optional<MariSubscribe> cachedSubscribe; // without its subscription URL

    bool operator==(const MariAccountProps &) const = default;

    [[nodiscard]] static MariAccountProps fromJson(const Json &json);
    // Absent, or any reading error, gives the empty block.
    [[nodiscard]] static MariAccountProps safeFromJson(const Json *json);
    [[nodiscard]] Json toJson() const;
};

// The block prints as its type name alone: it holds the user's e-mail address.
template<>
struct Codec<MariAccountProps> {
    static MariAccountProps read(const Json &j) { return MariAccountProps::fromJson(j); }
    static Json write(const MariAccountProps &v) { return v.toJson(); }
    static QString print(const MariAccountProps &) { return toQString(MariAccountProps::typeName); }
};

// The account session as the screens and the proxy start see it. The account
// action publishes it; it holds the user's e-mail address, so it has no
// printed form.
struct MariAccountState {
    bool initialized = false; // the session's first decision after start-up is made
    bool isLoading = false;
    bool isLoggedIn = false;
    std::optional<QString> email;
    std::optional<QString> error;
    std::optional<QDateTime> lastSyncAt;
    std::optional<qint64> managedProfileId;
    std::optional<MariUserInfo> userInfo;
    std::optional<MariSubscribe> subscribe;

    bool operator==(const MariAccountState &) const = default;
};

} // namespace marigold
