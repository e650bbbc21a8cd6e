/*
 * Holds the accounts in memory and rewrites the whole JSON file whenever one of them changes. The
 * constructor loads and checks the file; login then hands out random tokens, of which only hashes
 * are stored, and userForToken and changePassword find the account again by hashing the token they
 * are given. PBKDF2 runs before _mutex is taken, so a slow hash does not hold up other threads;
 * login and changePassword therefore check again under the lock that the password hash they tested
 * is still the stored one.
 */
#include "user_store.h"

#include "private_files.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <stdexcept>

namespace marigold::accountservice {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char *kAlgorithm = "pbkdf2-sha256";

// Sizes are compared first because CRYPTO_memcmp reads the same count from both sides; its running
// time does not depend on where the bytes differ. An empty array never equals a 32-byte hash,
// which is what makes login fail for an unknown e-mail.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The count has to be a multiple of four: fillRange writes whole 32-bit words, so 16 bytes are
// filled by 4 words and a remainder would stay uninitialised.
QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(out.data()), count / 4);
    return out;
}

// E-mails are stored as given and compared in this form, so two that differ only in case or outer
// spaces mean the same account.
QString lowered(const QString &email)
{
    return email.trimmed().toLower();
}

// The keys have to match the ones fromJson reads back.
Json toJson(const User &u)
{
    Json tokens = Json::array();
    for (const QByteArray &hash : u.tokenHashes)
        tokens.push_back(hash.toHex().toStdString());
    return Json{
        {"email", u.email.toStdString()},
        {"password",
         {{"algorithm", kAlgorithm},
          {"iterations", u.iterations},
          {"salt", u.salt.toBase64().toStdString()},
          {"hash", u.passwordHash.toBase64().toStdString()}}},
        {"plan", {{"id", u.plan.id}, {"name", u.plan.name.toStdString()}, {"transfer_enable", u.plan.transferEnable}}},
        {"quota", u.quota},
        {"upload", u.upload},
        {"download", u.download},
        {"expiry", u.expiry},
        {"balance", u.balance},
        {"commission_balance", u.commissionBalance},
        {"profile", u.profile.toStdString()},
        {"subscription_token", u.subscriptionToken.toStdString()},
        {"tokens", tokens},
    };
}

// Missing keys and wrong types throw, and the constructor adds the user's index to the message.
// Only balance, commission_balance and tokens may be absent; they become 0, 0 and an empty list.
User fromJson(const Json &j)
{
    const Json &password = j.at("password");
    if (password.at("algorithm").get<std::string>() != kAlgorithm)
        throw std::runtime_error("password: unknown algorithm");
    User u;
    u.email = QString::fromStdString(j.at("email").get<std::string>());
    u.iterations = password.at("iterations").get<int>();
    u.salt = QByteArray::fromBase64(QByteArray::fromStdString(password.at("salt").get<std::string>()));
    u.passwordHash = QByteArray::fromBase64(QByteArray::fromStdString(password.at("hash").get<std::string>()));
    // hashPassword derives 32 bytes, so a stored hash of another length could never match; it is
    // refused at load instead of failing each sign-in.
    if (u.iterations < 1 || u.salt.isEmpty() || u.passwordHash.size() != 32)
        throw std::runtime_error("password: incomplete hash");
    const Json &plan = j.at("plan");
    u.plan = {plan.at("id").get<int>(), QString::fromStdString(plan.at("name").get<std::string>()),
              plan.at("transfer_enable").get<std::int64_t>()};
    u.quota = j.at("quota").get<std::int64_t>();
    u.upload = j.at("upload").get<std::int64_t>();
    u.download = j.at("download").get<std::int64_t>();
    u.expiry = j.at("expiry").get<std::int64_t>();
    u.balance = j.value("balance", std::int64_t(0));
    u.commissionBalance = j.value("commission_balance", std::int64_t(0));
    u.profile = QString::fromStdString(j.at("profile").get<std::string>());
    u.subscriptionToken = QString::fromStdString(j.at("subscription_token").get<std::string>());
    if (u.subscriptionToken.size() < 16)
        throw std::runtime_error("subscription_token: too short to be secret");
    for (const Json &t : j.value("tokens", Json::array()))
        u.tokenHashes.push_back(QByteArray::fromHex(QByteArray::fromStdString(t.get<std::string>())));
    return u;
}

} // namespace

// A missing file gives an empty store, while one bad user makes the whole load fail, so a later
// _save cannot silently drop that user.
UserStore::UserStore(QString path) : _path(std::move(path))
{
    QFile file(_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the users file " + _path.toStdString());
    // With exceptions turned off, bad JSON comes back as a discarded value. contains has to be
    // tested before doc["users"], since operator[] on a const object needs the key to exist.
    const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("users") || !doc["users"].is_array())
        throw std::runtime_error("users file " + _path.toStdString() + ": not an object with a \"users\" list");
    for (std::size_t i = 0; i < doc["users"].size(); ++i) {
        try {
            _users.push_back(fromJson(doc["users"][i]));
        } catch (const std::exception &e) {
            throw std::runtime_error("users file " + _path.toStdString() + ": user " + std::to_string(i) + ": " + e.what());
        }
    }
}

QString UserStore::profilePath(const User &user) const
{
    return QFileInfo(_path).absoluteDir().filePath(user.profile);
}

QByteArray UserStore::hashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

// Without a salt the same token gives the same hash, which is what lets _byTokenHash look an
// account up by it.
QByteArray UserStore::tokenHash(const std::string &token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256);
}

// The text is twice as long as the byte count: randomHex(32) gives 64 characters. The count
// follows randomBytes' multiple-of-four rule.
std::string UserStore::randomHex(int bytes)
{
    return randomBytes(bytes).toHex().toStdString();
}

std::optional<std::string> UserStore::login(const QString &email, const QString &password)
{
    QByteArray salt = QByteArrayLiteral("no such user, same work");
    QByteArray expected;
    int iterations = kIterations;
    {
        const std::lock_guard lock(_mutex);
        for (const User &u : _users)
            if (lowered(u.email) == lowered(email)) {
                salt = u.salt;
                expected = u.passwordHash;
                iterations = u.iterations;
            }
    }
    // The hash is worked out for an unknown e-mail as well, so the time taken
    // does not tell which addresses have accounts.
    const bool matches = sameBytes(hashPassword(password, salt, iterations), expected);
    if (!matches)
        return std::nullopt;

    const std::string token = randomHex(32);
    const std::lock_guard lock(_mutex);
    for (User &u : _users) {
        // The password may have changed while it was being checked.
        if (lowered(u.email) != lowered(email) || !sameBytes(u.passwordHash, expected))
            continue;
        u.tokenHashes.push_back(tokenHash(token));
        // The 51st sign-in pushes the oldest hash off the front and leaves 50.
        if (u.tokenHashes.size() > kMaxTokens)
            u.tokenHashes.erase(u.tokenHashes.begin());
        _save();
        return token;
    }
    return std::nullopt;
}

User *UserStore::_byTokenHash(const QByteArray &hash)
{
    // Casting const away is allowed because this overload is called on a store that is not const
    // itself. The pointer goes into _users, so it holds only while the lock does.
    return const_cast<User *>(std::as_const(*this)._byTokenHash(hash));
}

const User *UserStore::_byTokenHash(const QByteArray &hash) const
{
    // The search goes on after a match, so its length does not tell where the token was found.
    const User *found = nullptr;
    for (const User &u : _users)
        for (const QByteArray &stored : u.tokenHashes)
            if (sameBytes(stored, hash))
                found = &u;
    return found;
}

std::optional<User> UserStore::userForToken(const std::string &token) const
{
    if (token.empty())
        return std::nullopt;
    const QByteArray hash = tokenHash(token);
    const std::lock_guard lock(_mutex);
    const User *u = _byTokenHash(hash);
    return u ? std::optional<User>(*u) : std::nullopt;
}

std::optional<User> UserStore::userForSubscription(const std::string &subscriptionToken) const
{
    const QByteArray wanted = QByteArray::fromStdString(subscriptionToken);
    const std::lock_guard lock(_mutex);
    const User *found = nullptr;
    for (const User &u : _users)
        if (sameBytes(u.subscriptionToken.toUtf8(), wanted))
            found = &u;
    return found ? std::optional<User>(*found) : std::nullopt;
}

UserStore::PasswordChange UserStore::changePassword(const std::string &token, const QString &oldPassword,
                                                    const QString &newPassword)
{
    const std::optional<User> user = userForToken(token);
    if (!user)
        return PasswordChange::unknownToken;
    if (!sameBytes(hashPassword(oldPassword, user->salt, user->iterations), user->passwordHash))
        return PasswordChange::wrongOldPassword;
    const QByteArray salt = randomBytes(16);
    const QByteArray hash = hashPassword(newPassword, salt, kIterations);

    // The password was checked against a copy, so the account is looked up again here. If the
    // token has ended or another change got in first, the hashes differ and the caller gets
    // unknownToken, with nothing overwritten.
    const std::lock_guard lock(_mutex);
    const QByteArray keep = tokenHash(token);
    User *u = _byTokenHash(keep);
    if (!u || !sameBytes(u->passwordHash, user->passwordHash))
        return PasswordChange::unknownToken;
    u->salt = salt;
    u->iterations = kIterations;
    u->passwordHash = hash;
    u->tokenHashes = {keep};
    _save();
    return PasswordChange::changed;
}

// For a known e-mail everything but the tokens and the subscription token comes from the argument,
// including the traffic counters and balances, so a caller that wants to keep those has to fill
// them in.
void UserStore::put(User user, const QString &password)
{
    user.salt = randomBytes(16);
    user.iterations = kIterations;
    user.passwordHash = hashPassword(password, user.salt, user.iterations);
    const std::lock_guard lock(_mutex);
    for (User &u : _users)
        if (lowered(u.email) == lowered(user.email)) {
            user.tokenHashes = u.tokenHashes;
            user.subscriptionToken = u.subscriptionToken;
            u = std::move(user);
            _save();
            return;
        }
    // Made only for a new user that brings none: 16 bytes give 32 characters, above the minimum of
    // 16 that fromJson demands.
    if (user.subscriptionToken.isEmpty())
        user.subscriptionToken = QString::fromStdString(randomHex(16));
    _users.push_back(std::move(user));
    _save();
}

// The caller holds _mutex, so the list cannot change while it is turned into JSON and two writes
// cannot overtake each other.
void UserStore::_save() const
{
    Json users = Json::array();
    for (const User &u : _users)
        users.push_back(toJson(u));
    writePrivateFile(_path, QByteArray::fromStdString(Json{{"users", users}}.dump(2) + "\n"));
}

} // namespace marigold::accountservice
