/*
 * Sends the account service's requests through one HTTP client and turns the replies into a token,
 * model objects or a yes or no. Each call builds its path and body and goes through one send step,
 * which waits for the endpoint, adds the token and passes the reply to a shared status check. That
 * check throws for a status other than 200, so the calls only judge whether a good reply's "data"
 * holds what they need. The endpoint is asked for again on each request.
 */
#include "account/mari_account_api.h"

#include "common/json_ext.h"
#include "l10n/app_localizations.h"
#include "models/update_manifest.h"
#include "net/http_client.h"
#include "net/request.h"

#include <QUrl>

namespace marigold {

namespace {

constexpr auto kApiPrefix = "/mariapi/v1";
constexpr auto kFormType = "application/x-www-form-urlencoded";
constexpr auto kJsonType = "application/json";

// The message of a refusal before any localisation is loaded: English.
QString localized(QString (AppLocalizations::*text)() const, const char *english)
{
    return AppLocalizations::hasCurrent() ? (currentAppLocalizations().*text)() : QString::fromLatin1(english);
}

// A string as it stands, anything else as JSON text.
QString textOf(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>())
                             : QString::fromStdString(value.dump());
}

// Treats a JSON null like a missing key. The pointer leads into the given object, so that object
// must stay alive and unchanged while it is used.
const Json *present(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

Json decodeBody(const HttpResponse &response)
{
    // A reply without a body, or with valid JSON that is not an object, becomes an empty object,
    // so callers can look up keys without checking the type first.
    if (!response.body || response.body->isEmpty())
        return Json::object();
    Json decoded;
    try {
        decoded = parseOutsideJson<Json>(std::string_view(response.body->constData(), std::size_t(response.body->size())));
    } catch (const JsonReadError &) {
        // The parser's own text quotes the body, which may hold a token.
        throw FormatError(QStringLiteral("The account service's reply is not valid JSON"));
    }
    return decoded.is_object() ? std::move(decoded) : Json::object();
}

// Picks the most specific text: the first message of the first field in "errors", then "message",
// then a general text. {"errors": {"email": ["taken", "too long"]}} gives "taken".
QString extractMessage(const Json &body)
{
    if (const Json *errors = present(body, "errors"); errors && errors->is_object() && !errors->empty()) {
        const Json &first = errors->begin().value();
        return textOf(first.is_array() && !first.empty() ? first.front() : first);
    }
    if (const Json *message = present(body, "message"))
        return textOf(*message);
    return localized(&AppLocalizations::requestFailed, "Request failed");
}

Json handleResponse(const HttpResponse &response)
{
    Json body = decodeBody(response);
    if (response.statusCode == 200)
        return body;
    // A 403 looks only at "message" and otherwise reads as an expired login. The status goes
    // along, so a caller can tell this case from other refusals.
    if (response.statusCode == 403) {
        const Json *message = present(body, "message");
        throw MariAccountApiException(message ? textOf(*message)
                                              : localized(&AppLocalizations::loginExpired, "Login expired"),
                                      403);
    }
    throw MariAccountApiException(extractMessage(body), response.statusCode);
}

// The payload of a good reply when it is an object.
std::optional<Json> asMap(const Json &body)
{
    // A missing, null or non-object payload comes back as nullopt, and each caller decides what
    // that means. A found one is copied and doesn't depend on the body.
    const Json *data = present(body, "data");
    return data && data->is_object() ? std::optional<Json>(*data) : std::nullopt;
}

// Only the values are escaped, so field names must be plain text that needs no escaping. A field
// "email" with the value "a+b" becomes email=a%2Bb.
QByteArray formBody(std::initializer_list<std::pair<const char *, QString>> fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Everything but the unreserved characters is escaped, '+' included:
        // a form reads '+' as a space.
        out += QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace

MariAccountApi::MariAccountApi() : MariAccountApi(Options{}) {}

MariAccountApi::MariAccountApi(Options options) : _options(std::move(options))
{
    // The resolver is reached when a request runs, not here, so building a client doesn't start
    // the endpoint selection.
    if (!_options.endpoint)
        _options.endpoint = [] { return mariApiEndpoint().selectedEndpoint(); };
    _client = std::make_unique<HttpClient>([] { return QString::fromLatin1(Request::kBrowserUa); }, _options.proxyState,
                                           _options.scheduler ? *_options.scheduler : systemScheduler());
}

// Defined here because the header only forward-declares HttpClient, and the unique_ptr needs the
// complete type to delete it.
MariAccountApi::~MariAccountApi() = default;

// The slash is cut before the prefix is checked, so "host/mariapi/v1/" doesn't get the prefix
// twice. With "/user/info", both that base and plain "host" give "host/mariapi/v1/user/info". The
// path must bring its own leading slash.
QString MariAccountApi::requestUrl(QString baseUrl, const QString &path)
{
    if (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    if (!baseUrl.endsWith(QLatin1String(kApiPrefix)))
        baseUrl += QLatin1String(kApiPrefix);
    return baseUrl + path;
}

// The parameters are taken by value because the coroutine suspends while it waits for the
// endpoint, and references to a caller's temporaries could be gone by then.
QCoro::Task<Json> MariAccountApi::_send(QString path, std::optional<QByteArray> body, QByteArray contentType, QString token)
{
    const MariEndpoint endpoint = co_await _options.endpoint();
    HttpClient::Options options;
    // Set for the request alone: the wait for the endpoint above comes on top of it.
    options.timeout = _options.timeout;
    // A refusal has to come back as a reply, since handleResponse reads its status and message.
    options.requireSuccess = false;
    // The token must not travel to wherever a reply points: nothing is followed.
    options.followRedirects = false;
    // Set only when the endpoint was found through resolved addresses; the URL still names the
    // host.
    options.connectTo = endpoint.pinnedAddress;
    // Login passes no token and so sends no such header. Otherwise the token is the whole header
    // value, with no scheme word before it.
    if (!token.isEmpty())
        options.headers.append(qMakePair(QByteArray("authorization"), token.toUtf8()));
    options.headers.append(qMakePair(QByteArray("Content-Language"), QByteArray("zh-CN")));

    const QUrl url(requestUrl(endpoint.baseUrl, path));
    if (body)
        co_return handleResponse(co_await _client->post(url, *body, contentType, options));
    co_return handleResponse(co_await _client->get(url, options));
}

QCoro::Task<QString> MariAccountApi::login(QString email, QString password)
{
    const QByteArray form = formBody({{"email", email}, {"password", password}});
    const Json body = co_await _send(QStringLiteral("/passport/auth/login"), form, kFormType, {});
    const std::optional<Json> data = asMap(body);
    const Json *authData = data ? present(*data, "auth_data") : nullptr;
    // A string is taken as it stands, other JSON as its text. Missing, null and empty values all
    // end in the exception below, which has no status because the reply itself was a 200.
    const QString token = authData ? textOf(*authData) : QString();
    if (token.isEmpty())
        throw MariAccountApiException(
            localized(&AppLocalizations::missingAuthInfo, "Login response is missing authorization info"));
    co_return token;
}

QCoro::Task<MariUserInfo> MariAccountApi::getUserInfo(QString token)
{
    const Json body = co_await _send(QStringLiteral("/user/info"), std::nullopt, {}, std::move(token));
    // Without an object payload the model is built from a JSON null, so its fromJson decides what
    // the result looks like.
    co_return MariUserInfo::fromJson(asMap(body).value_or(Json()));
}

QCoro::Task<MariSubscribe> MariAccountApi::getSubscribe(QString token)
{
    const Json body = co_await _send(QStringLiteral("/user/getSubscribe"), std::nullopt, {}, std::move(token));
    co_return MariSubscribe::fromJson(asMap(body).value_or(Json()));
}

QCoro::Task<bool> MariAccountApi::checkLogin(QString token)
{
    const Json body = co_await _send(QStringLiteral("/user/checkLogin"), std::nullopt, {}, std::move(token));
    // Two shapes count as a yes: "data" being true, or an object whose "is_login" is true.
    // Anything else in a 200 reply is a no, while a refused request throws instead of returning
    // false.
    const Json *data = present(body, "data");
    if (!data)
        co_return false;
    if (data->is_boolean())
        co_return data->get<bool>();
    const Json *isLogin = data->is_object() ? present(*data, "is_login") : nullptr;
    co_return isLogin && isLogin->is_boolean() && isLogin->get<bool>();
}

QCoro::Task<void> MariAccountApi::changePassword(QString newPassword, QString oldPassword, QString token)
{
    // Unlike login, this sends a JSON body. The new password is the first parameter and the old
    // one the second; both are QStrings, so swapped arguments would still compile.
    Json request = Json::object();
    request["old_password"] = oldPassword.toStdString();
    request["new_password"] = newPassword.toStdString();
    const QByteArray payload = QByteArray::fromStdString(request.dump());
    const Json body = co_await _send(QStringLiteral("/user/changePassword"), payload, kJsonType, std::move(token));
    const Json *data = present(body, "data");
    // Only a "data" of exactly true counts as success; a 200 with anything else throws without a
    // status.
    if (!data || !data->is_boolean() || !data->get<bool>())
        throw MariAccountApiException(localized(&AppLocalizations::passwordChangeFailed, "Password change failed"));
}

template<>
ServiceSlot<MariAccountApi> &serviceSlot<MariAccountApi>()
{
    static ServiceSlot<MariAccountApi> slot(madeOnFirstUse<MariAccountApi>);
    return slot;
}

MariAccountApi &mariAccountApi()
{
    return serviceSlot<MariAccountApi>().get();
}

} // namespace marigold
