// libFuzzer: an archive from hostile bytes. The index reader must refuse or
// accept it without reading out of bounds; every accepted entry is read
// through the game's archive file system, and inflated piece by piece as
// paktool extract writes it: the pieces come in order, never more bytes than
// the entry states, and all of them only when the entry is whole.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/files/archive.h"
#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        platform::fake::Install(platform::fake::kFiles | platform::fake::kClock);
        return true;
    }();
    (void)once;
    auto& fs = platform::fake::Files();
    fs.Clear();
    fs.WriteFile("\\game\\f.pak", std::string(reinterpret_cast<const char*>(data), size));

    HANDLE h = CreateFileA("\\game\\f.pak", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    pak::index_t index;
    std::string error;
    if (!pak::read_index(h, &index, &error)) {
        CloseHandle(h);
        return 0;
    }
    std::vector<uint8_t> chunk(pak::chunk_size);
    uint8_t piece[7];  // an odd size, so that pieces end anywhere in the stream
    for (const pak::entry_t& e : index.entries) {
        if (e.is_directory() || e.size > (1u << 22)) continue;
        uint64_t handed = 0;
        auto write = [&](const uint8_t*, size_t n) {
            if (n == 0 || n > sizeof piece) __builtin_trap();
            handed += n;
            return true;
        };
        const bool whole = pak::inflate_entry_to(h, index.data_start, e.data_offset, e.packed_size, e.size,
                                                 chunk.data(), piece, sizeof piece, write, &error);
        if (handed > e.size || (whole && handed != e.size)) __builtin_trap();
    }
    CloseHandle(h);

    unmount_archives();
    if (!mount_archive("\\game\\f.pak", merge_newer_wins)) return 0;
    wait_archives_ready(10000);
    std::vector<std::string> folders;
    std::vector<uint8_t> buffer;
    for (const pak::entry_t& e : index.entries) {
        folders.resize(e.depth);
        std::string path;
        for (auto& f : folders) path += f + "\\";
        path += e.name;
        if (e.is_directory()) {
            folders.push_back(e.name);
            continue;
        }
        if (e.size > (1u << 22)) continue;  // keep each run small
        buffer.assign(size_t(e.size) + 1, 0);
        uint32_t count = 0;
        const resource_path_t entry = resource_path_t::program_built(path);
        read_archive_file(entry, buffer.data(), uint32_t(e.size), &count);
        read_archive_file(entry, buffer.data(), uint32_t(e.size / 2), &count);
        file_info_t info;
        find_archive_entry(&info, entry);
        find_archive_entry(&info, resource_path_t::program_built(path + "*"));
    }
    unmount_archives();
    return 0;
}
