#include "providers/account_providers.h"

namespace marigold {

const Provider<MariAccountState> mariAccountStateProvider =
    valueProvider<MariAccountState>("mariAccountStateProvider");

} // namespace marigold
