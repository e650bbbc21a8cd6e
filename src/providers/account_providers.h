#pragma once

#include "models/mari_account.h"
#include "state/container.h"

namespace marigold {

// The account session; the account action publishes every change here, and
// whatever needs a signed-in user (the proxy start, the screens) reads it.
extern const Provider<MariAccountState> mariAccountStateProvider;

} // namespace marigold
