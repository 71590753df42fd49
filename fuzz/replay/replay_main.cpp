// Runs a fuzz target over every file of its seed folders, without libFuzzer:
// the ordinary build replays the seeds as a test.
//   fuzz_replay TARGET SEEDS...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/replay/replay_targets.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET [SEEDS...]\n");
        return 2;
    }
    const FuzzTarget* target = nullptr;
    for (const FuzzTarget* t = kFuzzTargets; t->name; ++t)
        if (std::strcmp(t->name, argv[1]) == 0) target = t;
    if (!target) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    int (*run)(const uint8_t*, size_t) = target->run;
    // As the fuzzer does: once, before the first input, with the command line.
    const bool initialized = target->init != nullptr;
    if (initialized) target->init(&argc, &argv);
    size_t runs = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path root(argv[i]);
        if (!std::filesystem::exists(root)) continue;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(root)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(root))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(root);
        }
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            run(bytes.data(), bytes.size());
            ++runs;
        }
    }
    // Also the empty input, which every target must take.
    run(nullptr, 0);
    std::printf("replayed %zu inputs%s\n", runs + 1, initialized ? " after the target's initialisation" : "");
    return 0;
}
