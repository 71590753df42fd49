// Path keys: every file the game reads or writes is named by a small key
// (base folder, name pattern, default extension, fallback key) and a short
// name. Also the one existence test, `locate_file`: loose files in the
// program folder come before entries of the mounted archives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <string>
#include <string_view>

#include "foundation/files/resource_path.h"
#include "platform/win32/types.h"

// Every built path fits 520 bytes (519 characters and the terminator).
inline constexpr size_t path_buffer_size = 520;

// Base folder kinds of a key.
enum path_base_t : int32_t {
    path_base_program = 0,    // the program's folder
    path_base_user = 1,       // documents folder + user sub-folder (Quellmoor\orven4)
    path_base_temporary = 2,  // the temporary folder
    path_base_documents = 3,  // documents folder + second sub-folder (empty: the documents folder)
    path_base_game = 4,       // the user sub-folder + the game's own sub-folder (saves)
};

struct path_key_row_t {
    int32_t key;                    // -1 ends the table
    int32_t base;                   // path_base_t
    const char* pattern;            // wsprintf-style: %s, %d, %02d, %03d ...
    const char* default_extension;  // with its dot, or nullptr
    int32_t fallback;               // key tried when the file does not exist, -1 for none
};

// The 33 keys 0..32 and the end row.
extern const path_key_row_t path_key_table[34];

// Makes `table` the active key table and stores the two folder names
// ("Quellmoor\orven4" and "" for this game). Until it is called, the game's
// own table and folder names are active.
void install_path_keys(const path_key_row_t* table, const char* user_sub_folder, const char* second_sub_folder);

// Makes `name` the game's own sub-folder of the user folder, where the keys of
// path_base_game (the saves) go; empty or null: the user folder itself (the
// default), as one game alone may have it.
void install_game_folder(const char* name);
// The name of the own sub-folder of the game in `program_folder` (engine form):
// the folder's last component (letters, digits, '-', '_' and '.' kept, others
// made '_', at most 32 bytes; "game" when none is left), '-' and eight hex
// digits of the FNV-1a hash of the whole folder path, so two game folders of
// one name still keep apart.
std::string game_folder_identity(std::string_view program_folder);

// Builds the path of `key` with printf-style arguments for its pattern into the
// next of four per-thread buffers; valid until this thread made four more paths.
// Text arguments must be bare resource names (relative; no drive, no "..",
// no control characters; not empty except for key 0, which then names the
// program folder itself). A refused name, an unknown key or a result longer than
// 519 characters gives "" and a log line.
const char* make_path(int key, ...);
// The same into the caller's buffer of path_buffer_size bytes; returns `buffer`.
char* make_path_into(char* buffer, int key, ...);

// What locate_file reports about a file it found.
struct file_info_t {
    // Loose file: the full path as asked (wildcards stay). Archive entry: the
    // entry's own (lower-cased) last path component.
    std::string path;
    uint64_t size = 0;  // bytes; unpacked size for an archive entry
    win::DWORD attributes = 0;
    win::FILETIME creation_time{};
    win::FILETIME last_access_time{};
    win::FILETIME last_write_time{};
};

// True when `path` names an existing loose file or archive entry. `path` is
// absolute (starts with '\' or '/', or holds ':'; only a program-built path
// can be) or relative to the program folder; its last component may hold '?'
// and '*' (the first match counts). `info` and `in_archive` (1 archive entry,
// 0 loose file) are optional. An empty path names nothing.
bool locate_file(const resource_path_t& path, file_info_t* info = nullptr, int* in_archive = nullptr);

// The program folder in engine form with a trailing '\'.
std::string program_folder_path();

// The name, relative to the program folder, of path key `key`'s path for one
// bare name (its folder, default extension and fallback applied): the form
// the loaders that take bare resource names accept. "" for a refused name or
// a path outside the program folder.
std::string key_path_below_program(int key, const char* name);
