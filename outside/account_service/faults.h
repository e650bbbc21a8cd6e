#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace marigold::accountservice {

// Misbehaviour on purpose, per route, so the client's handling of a faulty
// service can be tested. Read from the JSON file that ACCOUNT_SERVICE_FAULTS
// names, again for every request, so a test can change it while we run:
// {"routes": {"login": {"delay-ms": 200, "hang": true, "status": 201,
//   "empty-body": true, "invalid-json": true, "message": "text",
//   "errors": {"email": ["first", "second"]}, "body": <any JSON>,
//   "redirect": "same-origin" | "cross-origin"}}}
// Route names: root, login, getUserInfo, getSubscribe, checkLogin,
// changePassword, doh, subscription, manifest, generate204, ip1 … ip7.
struct RouteFault {
    int delayMs = 0; // wait before answering
    bool hang = false; // never answer (until we stop)
    std::optional<int> status; // in place of the route's own status
    bool emptyBody = false;
    bool invalidJson = false; // a cut-off JSON text as the body
    std::optional<std::string> message; // {"message": …} as the body
    std::optional<nlohmann::ordered_json> errors; // {"message": …, "errors": …}, status 422 unless given
    std::optional<nlohmann::ordered_json> body; // this JSON as the body
    std::string redirect; // "same-origin" or "cross-origin"
};

inline constexpr const char *kFaultsVariable = "ACCOUNT_SERVICE_FAULTS";

[[nodiscard]] bool isRouteName(const std::string &name);

// The fault of one route, or none. Throws std::runtime_error for a file that
// is missing or malformed, so a broken test set-up is loud.
[[nodiscard]] std::optional<RouteFault> faultFor(const std::string &route);

// Reads the whole file once, for the check at start-up.
void checkFaults();

} // namespace marigold::accountservice
