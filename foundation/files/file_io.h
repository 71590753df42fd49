// Whole-file load and safe save. Loaded buffers come from LocalAlloc and are
// released with release_file_buffer (LocalFree).
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/files/resource_path.h"
#include "platform/win32/types.h"

// Reads the file at `path` (any form locate_file accepts: loose file first,
// then archive entry). `max_bytes` 0 reads the whole file, else at most that
// many bytes. The buffer holds the bytes read followed by 4 zero bytes;
// `size_out` (optional) gets the count read. nullptr when the file is missing
// (logged as "%s is not found."), unreadable, or 4 GiB or larger; also for an
// empty path, without a line of its own (a refused name was logged already).
void* load_file(const resource_path_t& path, win::DWORD* size_out = nullptr, win::DWORD max_bytes = 0);
void release_file_buffer(void* buffer);

// A loaded buffer that releases itself.
class owned_file_buffer_t {
public:
    owned_file_buffer_t() = default;
    owned_file_buffer_t(void* data, win::DWORD size) : data_(data), size_(size) {}
    owned_file_buffer_t(owned_file_buffer_t&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    owned_file_buffer_t& operator=(owned_file_buffer_t&& o) noexcept;
    owned_file_buffer_t(const owned_file_buffer_t&) = delete;
    owned_file_buffer_t& operator=(const owned_file_buffer_t&) = delete;
    ~owned_file_buffer_t() { release_file_buffer(data_); }

    void* data() const { return data_; }
    const char* text() const { return static_cast<const char*>(data_); }
    win::DWORD size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void* data_ = nullptr;
    win::DWORD size_ = 0;
};

owned_file_buffer_t load_file_owned(const resource_path_t& path, win::DWORD max_bytes = 0);

// Writes `size` bytes as the whole content of the file at `path` (an absolute
// path, built with make_path). Missing folders are created. An existing file
// is replaced through a temporary file ("TRV" prefix) in its folder, so it
// holds either its old or its new content: a failed write, flush or rename
// leaves it as it was. A new file that cannot be written completely is removed.
// On failure the system's reason is the thread's last error.
bool save_file(const char* path, const void* data, win::DWORD size);
// save_file writes into a temporary file "TRVxxxx.tmp" beside the target and
// moves it over the target; a process killed in between leaves it behind.
inline constexpr char kSaveTempPrefix[] = "TRV";
// Deletes the temporary files that save_file ("TRV*.tmp") and a file copy
// (win::kCopyTemporaryPattern) leave in `folder` when killed; only while no
// save can be running. The count removed (logged).
int remove_stale_temporary_files(const char* folder);

// A file holding one packed blob: the unpacked bytes in a new LocalAlloc
// buffer, or nullptr (logged) when the file is missing or damaged, or when it
// unpacks to more than `max_unpacked` bytes (0: the blob reader's own cap,
// 64 MiB); a file too long to hold a blob under the cap is not read at all.
void* load_packed_file(const resource_path_t& path, win::DWORD* size_out, uint32_t max_unpacked = 0);
// Packs with the zlib level (negative: zlib's default) and saves with save_file.
bool save_packed_file(const char* path, const void* data, win::DWORD size, int level);

// An open file and the system error of its last open. At most one open file.
class file_handle_t {
public:
    file_handle_t() = default;
    file_handle_t(const char* path, win::DWORD access, win::DWORD share, win::DWORD disposition,
                  win::DWORD flags) {
        open(path, access, share, disposition, flags);
    }
    ~file_handle_t() { close(); }
    file_handle_t(const file_handle_t&) = delete;
    file_handle_t& operator=(const file_handle_t&) = delete;

    // Creates the missing folders of `path` first when `access` includes GENERIC_WRITE.
    bool open(const char* path, win::DWORD access, win::DWORD share, win::DWORD disposition, win::DWORD flags);
    // Flushes and closes; false when nothing was open or the flush or close failed.
    bool close();
    // Writes `count` bytes at the file's position (WriteFile on the handle).
    // No buffer writes nothing and succeeds. False when no file is open, the
    // system refuses, or it wrote fewer bytes than asked: the thread's last
    // error says why. `written` (optional) gets the bytes the file took.
    bool write(const void* buffer, win::DWORD count, win::DWORD* written = nullptr);

    win::HANDLE handle() const { return handle_; }
    bool is_open() const { return handle_ != nullptr; }
    win::DWORD last_error() const { return error_; }

private:
    win::HANDLE handle_ = nullptr;
    win::DWORD error_ = 0;
};

// Tables of fixed 180-byte records ("dunUnit").
struct record180_t {
    uint8_t bytes[180];
};
// Fills `table` from make_path(10, name) unless it already holds records.
// A size that is not a multiple of 180 logs "%s size error." and gives false.
bool load_record_table(std::vector<record180_t>& table, const char* name);
// The same for a table that only some games have (`needed_by` says which):
// a game without the file is told so once in a run, as information
// ("<source>: information: the game has no table \"<name>\" (only <needed_by>
// need it)"), and the table stays empty.
bool load_optional_record_table(std::vector<record180_t>& table, const char* name, const char* source,
                                const char* needed_by);

// Whether a file that a game may go without is there (`name` as a game maker
// names it, "data/mainCursor.dat"). When it is not, the log says so once in a
// run, as information, in place of the loader's "... is not found.":
// "<source>: information: the game has no <name> (it is optional); <without_it>".
bool optional_file_exists(const resource_path_t& path, const char* source, const char* name,
                          const char* without_it);

// The lock the battle text table holds while it loads.
std::recursive_mutex& text_table_lock();
