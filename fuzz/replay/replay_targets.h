// The fuzz targets linked into the replay program: each target's entry point,
// renamed after its file when built for replay.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    // The target's one-time set-up, or null when it has none.
    int (*init)(int* argc, char*** argv);
};

// Ends with a row of null pointers.
extern const FuzzTarget kFuzzTargets[];
