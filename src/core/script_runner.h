#pragma once

#include "common/errors.h"

#include <QString>

#include <QCoroTask>

#include "common/ordered_json_fwd.h"

#include <chrono>
#include <stdexcept>

namespace marigold {

// An override script that failed: the JavaScript error text, or why it was
// stopped.
struct ScriptError : Error {
    using Error::Error;
};

inline constexpr std::chrono::milliseconds kScriptTimeLimit = std::chrono::seconds(10);

// Runs the user's override script on a worker thread in a fresh JavaScript
// context that has only the language's own objects (no host objects), calls
// its `main` with the configuration (an empty "proxy-providers" map added when
// absent) and returns the object main returns, or that configuration when main
// returns null or undefined. A promise from main is awaited. A script that runs
// past the time limit is stopped with a ScriptError.
QCoro::Task<OrderedJson> handleEvaluate(QString script, OrderedJson config,
                                        std::chrono::milliseconds timeLimit = kScriptTimeLimit);

// The same, on the calling thread.
[[nodiscard]] OrderedJson evaluateScript(const QString &script, OrderedJson config,
                                         std::chrono::milliseconds timeLimit = kScriptTimeLimit);

} // namespace marigold
