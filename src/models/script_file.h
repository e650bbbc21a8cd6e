#pragma once

#include "models/profile.h"

#include <QCoroTask>

namespace marigold {

// <home>/scripts/<id>.js
[[nodiscard]] QString scriptPath(const Script &script);
// The script's text, or nothing when its file does not exist.
[[nodiscard]] QCoro::Task<std::optional<QString>> scriptContent(Script script);
// Writes the text (UTF-8), creating the folders; the script comes back stamped now.
[[nodiscard]] QCoro::Task<Script> saveScript(Script script, QString text);

} // namespace marigold
