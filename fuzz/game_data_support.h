// What the fuzz targets over the game's data files share: the in-memory
// platform (clock, files, settings) installed once with logging off, a data
// file of the in-memory game folder written from the input, and the input as
// a packed file (packed first when it is no packed blob).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/packed.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/memory.h"

namespace fuzzgame {

inline void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::fake::Install(platform::fake::kClock | platform::fake::kFiles | platform::fake::kSettings);
    set_logging_enabled(0);
    win::SetDebugOutputEnabled(false);
}

// "data\<name>.dat" of the game folder.
inline void WriteDataFile(const std::string& name, const uint8_t* data, size_t size) {
    platform::fake::Files().WriteFile(program_folder_path() + "data\\" + name + ".dat",
                                      std::string(reinterpret_cast<const char*>(data), size));
}

// The input as a packed file: as it stands when it is a packed blob, else
// packed, so that what follows the unpacking meets raw bytes too. Empty when
// packing fails.
inline std::vector<uint8_t> AsPackedFile(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "ZF\1\0", 4) == 0) return std::vector<uint8_t>(data, data + size);
    win::DWORD packed = 0;
    void* blob = pack_blob(1, data, win::DWORD(size), &packed);
    if (!blob) return {};
    std::vector<uint8_t> file(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + packed);
    win::LocalFree(blob);
    return file;
}

}  // namespace fuzzgame
