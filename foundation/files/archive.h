// The archive file system: every mounted ".pak" merges into one directory
// tree (names lower-cased); files inflate straight into the caller's buffer.
#pragma once
#include <cstdint>

#include "foundation/files/path_keys.h"

// Which entry wins when two archives hold the same file.
enum archive_merge_mode_t : int {
    merge_newer_wins = 0,       // the later last write time (equal: the entry built first stays)
    merge_later_build_wins = 1,
    merge_first_build_wins = 2,
};

// Mounts every file matching `pattern` (a damaged archive is refused with a log
// line; the others still mount). True when every archive mounted.
bool mount_archives(const char* pattern, int merge_mode);
// Mounts one archive and starts its loader thread; false (logged) when refused.
bool mount_archive(const char* path, int merge_mode);
// True when every mounted archive's tree is built.
bool archives_ready();
// Waits until archives_ready (or `timeout_ms` passed); returns archives_ready.
bool wait_archives_ready(uint32_t timeout_ms);
// Looks `path` up in the tree by its folded form (a leading program-folder
// prefix is skipped; the last component may hold '?' and '*').
bool find_archive_entry(file_info_t* info, const resource_path_t& path);
// Inflates the file at `path` into `buffer`; `count` gets the bytes placed,
// min(capacity, unpacked size). False when missing, unreadable or damaged.
bool read_archive_file(const resource_path_t& path, void* buffer, uint32_t capacity, uint32_t* count);
// Closes every archive and empties the tree (after the loader threads ended).
void unmount_archives();
