/*
 * Defines the logging levels from debug to silent and registers each one with MARIGOLD_ENUM.
 */
#pragma once

#include "common/enum_traits.h"

namespace marigold {

enum class LogLevel { debug, info, warning, error, silent };
MARIGOLD_ENUM(LogLevel, MG_V(LogLevel, debug), MG_V(LogLevel, info), MG_V(LogLevel, warning),
              MG_V(LogLevel, error), MG_V(LogLevel, silent))

} // namespace marigold
