#pragma once

// One harness per input from outside. Under the fuzzing engine a harness is
// the program's LLVMFuzzerTestOneInput; in the test build every harness
// registers itself by name and one plain program replays the stored inputs.
//
// A harness returns normally for every input the code handles (its defined
// errors included); anything else (a crash, a sanitizer report, an escaped
// exception, a failed check) is a finding.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marigold::fuzz {

using Target = int (*)(const std::uint8_t *data, std::size_t size);

bool registerTarget(const char *name, Target target);
// The application object that Qt's event loop and plugins expect; made once.
void ensureApp();
// A broken invariant: says which and aborts, so both engines report it.
[[noreturn]] void fail(std::string_view what);
inline void check(bool holds, std::string_view what)
{
    if (!holds)
        fail(what);
}
inline std::string_view text(const std::uint8_t *data, std::size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

} // namespace marigold::fuzz

#if defined(MARIGOLD_FUZZ_ENGINE)
#define MARIGOLD_FUZZ_TARGET(name)                                                                                    \
    static int marigoldFuzz_##name(const std::uint8_t *data, std::size_t size);                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                \
    {                                                                                                                 \
        marigold::fuzz::ensureApp();                                                                                  \
        return marigoldFuzz_##name(data, size);                                                                       \
    }                                                                                                                 \
    static int marigoldFuzz_##name(const std::uint8_t *data, std::size_t size)
#else
#define MARIGOLD_FUZZ_TARGET(name)                                                                                    \
    static int marigoldFuzz_##name(const std::uint8_t *data, std::size_t size);                                       \
    [[maybe_unused]] static const bool marigoldFuzzRegistered_##name =                                                \
        marigold::fuzz::registerTarget(#name, &marigoldFuzz_##name);                                                  \
    static int marigoldFuzz_##name(const std::uint8_t *data, std::size_t size)
#endif
