#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marigold::accountservice {

struct Plan {
    int id = 0;
    QString name;
    std::int64_t transferEnable = 0;
};

// One account as the users file keeps it. The password is kept only as a
// salted PBKDF2 hash and tokens only as their SHA-256.
struct User {
    QString email;
    QByteArray salt;
    int iterations = 0;
    QByteArray passwordHash;
    Plan plan;
    std::int64_t quota = 0; // bytes
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t expiry = 0; // seconds since the epoch, 0 = never
    std::int64_t balance = 0;
    std::int64_t commissionBalance = 0;
    QString profile; // the subscription's file, relative to the users file's folder
    QString subscriptionToken;
    std::vector<QByteArray> tokenHashes; // oldest first
};

// The users file (JSON) and everything that reads or changes it. Safe to use
// from the server's worker threads; every change is written back at once.
class UserStore {
public:
    static constexpr int kIterations = 100000;
    // Sign-ins a user may hold at once; the oldest ends first.
    static constexpr std::size_t kMaxTokens = 50;

    // Reads the file when it exists; throws std::runtime_error when it cannot be read.
    explicit UserStore(QString path);

    [[nodiscard]] QString path() const { return _path; }
    [[nodiscard]] QString profilePath(const User &user) const;

    // A new token, or none for an unknown e-mail or a wrong password.
    std::optional<std::string> login(const QString &email, const QString &password);
    // A copy of the token's user; none when the token is unknown or ended.
    [[nodiscard]] std::optional<User> userForToken(const std::string &token) const;
    [[nodiscard]] std::optional<User> userForSubscription(const std::string &subscriptionToken) const;

    enum class PasswordChange { changed, unknownToken, wrongOldPassword };
    // A change ends every other token of the user.
    PasswordChange changePassword(const std::string &token, const QString &oldPassword, const QString &newPassword);

    // Adds the user, or replaces the one with the same e-mail while keeping its
    // tokens and subscription token.
    void put(User user, const QString &password);

    [[nodiscard]] static QByteArray hashPassword(const QString &password, const QByteArray &salt, int iterations);
    [[nodiscard]] static QByteArray tokenHash(const std::string &token);
    [[nodiscard]] static std::string randomHex(int bytes);

private:
    [[nodiscard]] User *_byTokenHash(const QByteArray &hash);
    [[nodiscard]] const User *_byTokenHash(const QByteArray &hash) const;
    void _save() const;

    QString _path;
    mutable std::mutex _mutex;
    std::vector<User> _users;
};

} // namespace marigold::accountservice
