// Replays stored inputs through one harness, without a fuzzing engine:
//   fuzz_replay <harness> <file or folder>...
#include "fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace marigold::fuzz {
std::map<std::string, Target> &targets();
}

int main(int argc, char **argv)
{
    using namespace marigold::fuzz;
    // The argc test comes first so that argv[1] exists when it is looked up. The count() also
    // guards the operator[] below, which would insert an empty target for an unknown name.
    if (argc < 3 || !targets().count(argv[1])) {
        std::fprintf(stderr, "usage: %s <harness> <file or folder>...\nharnesses:", argv[0]);
        for (const auto &[name, target] : targets())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const Target target = targets()[argv[1]];
    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        // A folder gives the regular files directly inside it and is not descended into; a path
        // that is no folder is taken as it stands.
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    // Directory iteration has no fixed order, so sorting by path makes runs repeatable; the order
    // on the command line is not kept.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    ensureApp();
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Printed before the target runs, so if it aborts, the last such line names the input
        // responsible.
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        target(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
    return 0;
}
