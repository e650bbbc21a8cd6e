#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace marigold::tessera {

// Misbehaviour on purpose, so the client's handling of a faulty core can be
// tested. Read from the JSON file that TESSERA_CORE_FAULTS names:
// {"exit-before-connect": 3, "start-listener": false,
//  "methods": {"getIsInit": {"delay-ms": 200, "late-ms": 7000, "no-reply": true, "error": true,
//              "wrong-type": true, "duplicate": true, "malformed": "non-utf8" | "non-json",
//              "unknown-event": true}}}
struct MethodFault {
    int delayMs = 0; // wait before handling the request
    int lateMs = 0; // handle at once, send the reply this much later
    bool noReply = false;
    bool error = false; // code -1 with an error text as data
    bool wrongType = false; // data of another JSON type
    bool duplicate = false; // the reply twice
    std::string malformed; // "non-utf8" or "non-json" in place of the reply
    bool unknownEvent = false; // an event of an unknown type before the reply
};

struct Faults {
    std::optional<int> exitBeforeConnect;
    bool startListenerFails = false;
    std::map<std::string, MethodFault> methods;

    [[nodiscard]] const MethodFault *forMethod(const std::string &method) const
    {
        const auto it = methods.find(method);
        return it == methods.end() ? nullptr : &it->second;
    }
};

inline constexpr const char *kFaultsVariable = "TESSERA_CORE_FAULTS";

// Empty faults when the variable is unset; throws std::runtime_error for a
// file that is missing or malformed, so a broken test set-up is loud.
[[nodiscard]] Faults loadFaults();

} // namespace marigold::tessera
