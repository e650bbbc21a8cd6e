/*
 * Turns the JSON file named by the environment into a Faults value. loadFaults reads every setting
 * through field, which supplies the default for a missing key and refuses numbers that do not fit.
 * Problems surface as std::runtime_error, with JSON library exceptions converted to that type.
 */
#include "faults.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace marigold::tessera {

namespace {

template<typename T>
T field(const nlohmann::json &obj, const char *key, T fallback)
{
    if (!obj.contains(key))
        return fallback;
    const auto &value = obj.at(key);
    // A whole number only from an integer in range: never a wrapped or cast real.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        // For an int, 3000000000 fails the range check and 2.0 fails for not being an integer;
        // both would otherwise be converted silently by get().
        const bool inRange = value.is_number_unsigned() ? std::in_range<T>(value.get<unsigned long long>())
                             : value.is_number_integer() ? std::in_range<T>(value.get<long long>())
                                                         : false;
        if (!inRange)
            throw std::runtime_error(std::string("fault \"") + key + "\" is not a whole number in range");
    }
    return value.get<T>();
}

} // namespace

Faults loadFaults()
{
    Faults faults;
    const QString path = qEnvironmentVariable(kFaultsVariable);
    if (path.isEmpty())
        return faults;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fault file " + path.toStdString());
    try {
        const auto doc = nlohmann::json::parse(file.readAll().toStdString());
        // The key's presence matters, not just its value: 0 still sets the optional, and main then
        // exits with status 0.
        if (doc.contains("exit-before-connect"))
            faults.exitBeforeConnect = field<int>(doc, "exit-before-connect", 0);
        // The key states that the listener starts, the field that it fails, hence the negation; a
        // missing key means no fault.
        faults.startListenerFails = !field<bool>(doc, "start-listener", true);
        if (doc.contains("methods")) {
            for (const auto &[name, entry] : doc.at("methods").items()) {
                MethodFault f;
                f.delayMs = field<int>(entry, "delay-ms", 0);
                f.lateMs = field<int>(entry, "late-ms", 0);
                f.noReply = field<bool>(entry, "no-reply", false);
                f.error = field<bool>(entry, "error", false);
                f.wrongType = field<bool>(entry, "wrong-type", false);
                f.duplicate = field<bool>(entry, "duplicate", false);
                f.malformed = field<std::string>(entry, "malformed", "");
                f.unknownEvent = field<bool>(entry, "unknown-event", false);
                if (!f.malformed.empty() && f.malformed != "non-utf8" && f.malformed != "non-json")
                    throw std::runtime_error("malformed must be non-utf8 or non-json");
                faults.methods[name] = f;
            }
        }
    } catch (const nlohmann::json::exception &e) {
        // Adds the path to parse and type errors. The runtime_errors thrown inside the try block
        // are not JSON exceptions and pass through unchanged.
        throw std::runtime_error("fault file " + path.toStdString() + ": " + e.what());
    }
    return faults;
}

} // namespace marigold::tessera
