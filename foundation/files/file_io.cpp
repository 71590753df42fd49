/*
 * Loads whole files into LocalAlloc buffers, saves them so that an existing target keeps its old
 * content until the new one is complete, and reads fixed-size record tables. Loading goes through
 * locate_file, which decides between a loose file and an archive entry; load_file_owned,
 * load_packed_file and the table loaders all build on load_file. Saving writes a temporary file
 * beside the target and moves it over, with a direct write for new or empty files. Failures come
 * back as nullptr or false, and the save path also puts the system's reason back as the thread's
 * last error after logging it.
 */
#include "foundation/files/file_io.h"

#include <cstring>
#include <string>

#include "foundation/files/archive.h"
#include "foundation/files/packed.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/win32/windows.h"

namespace {

// Gives the part of the path before its last separator, without that separator: "C:\save\a.dat"
// has its last one at index 7, so the result is "C:\save". With no separator the result is empty,
// which save_file takes as no folder for a temporary file.
std::string folder_of(const char* path) {
    size_t cut = 0;
    size_t n = std::strlen(path);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        // The second byte of a double-byte character can have the value of a backslash, so lead
        // and trail byte are stepped over as a pair; otherwise the path could be cut inside a
        // character.
        if (text::IsLeadByte(c) && i + 1 < n) ++i;
        else if (c == '\\' || c == '/') cut = i;
    }
    return std::string(path, cut);
}

bool is_file(const char* path) {
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes, flushes and closes; every step must succeed.
bool write_and_close(HANDLE h, const void* data, DWORD size, DWORD* error) {
    DWORD done = 0;
    // Zero bytes need no WriteFile call, so an empty file counts as written.
    bool ok = size == 0 || (WriteFile(h, data, size, &done, nullptr) && done == size);
    if (!ok && !*error) *error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    // The flush is tried even after a failed write, but its error is stored only when nothing
    // failed earlier: the caller gets the first cause, not a follow-up.
    if (!FlushFileBuffers(h) && ok) {
        ok = false;
        *error = GetLastError();
    }
    // The handle is closed on every path, so the caller must not use or close it afterwards.
    if (!CloseHandle(h) && ok) {
        ok = false;
        *error = GetLastError();
    }
    return ok;
}

}  // namespace

owned_file_buffer_t& owned_file_buffer_t::operator=(owned_file_buffer_t&& o) noexcept {
    // Moving an object onto itself would otherwise free its buffer and then clear the pointer,
    // losing the data.
    if (this != &o) {
        release_file_buffer(data_);
        data_ = o.data_;
        size_ = o.size_;
        // The source gives up its pointer, or both destructors would free the same buffer.
        o.data_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

void release_file_buffer(void* buffer) {
    if (buffer) LocalFree(buffer);
}

void* load_file(const resource_path_t& path, DWORD* size_out, DWORD max_bytes) {
    // Cleared first, so each failing return below leaves a size of 0.
    if (size_out) *size_out = 0;
    if (path.empty()) return nullptr;
    file_info_t info;
    int in_archive = 0;
    if (!locate_file(path, &info, &in_archive)) {
        // Each missing name once, then a count at 10, 100, 1,000... lookups:
        // a script asking for it every frame does not fill the log.
        const std::string shown = ForwardSlashes(path.c_str());
        const uint64_t times = log_repeat_count("missing file " + shown);
        if (times == 1)
            log_printf("%s is not found.\r\n", shown.c_str());
        else if (log_repeat_is_counted(times))
            log_printf("%s is not found (looked for %llu times).\r\n", shown.c_str(),
                       static_cast<unsigned long long>(times));
        return nullptr;
    }
    if (info.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        log_printf("%s is a folder, not a file.", ForwardSlashes(path.c_str()).c_str());
        return nullptr;
    }
    // The four zero bytes at the end must fit into the 32-bit size too, so 0xFFFFFFFB is the
    // largest size accepted. This looks at the full file size, before max_bytes is applied: a
    // larger file is refused even when only its start is wanted.
    if (info.size > 0xFFFFFFFFull - 4) {
        log_printf("%s is too large to load (%llu bytes).", ForwardSlashes(path.c_str()).c_str(),
                   static_cast<unsigned long long>(info.size));
        return nullptr;
    }
    DWORD n = DWORD(info.size);
    // A file of 1000 bytes with max_bytes 100 gives n = 100; with max_bytes 0, or any limit of
    // 1000 or more, n stays 1000.
    if (max_bytes != 0 && max_bytes < n) n = max_bytes;
    auto* buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, SIZE_T(n) + 4));
    if (!buffer) return nullptr;
    std::memset(buffer + n, 0, 4);
    DWORD count = 0;
    bool ok = false;
    if (in_archive) {
        uint32_t placed = 0;
        ok = read_archive_file(path, buffer, n, &placed);
        count = placed;
    } else {
        HANDLE h = CreateFileA(info.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // A read that brings fewer bytes than the file held is a failure,
            // not a shorter file.
            ok = ReadFile(h, buffer, n, &count, nullptr) && count == n;
            CloseHandle(h);
        }
    }
    if (!ok) {
        LocalFree(buffer);
        return nullptr;
    }
    // An archive entry may report fewer bytes placed than n, so the zeros are set again right
    // behind the last byte that really arrived. Text readers rely on that terminator.
    std::memset(buffer + count, 0, 4);
    if (size_out) *size_out = count;
    return buffer;
}

// The flag for success is the pointer, not the size: an empty loose file still gives a buffer, of
// size 0, that tests true.
owned_file_buffer_t load_file_owned(const resource_path_t& path, DWORD max_bytes) {
    DWORD size = 0;
    void* data = load_file(path, &size, max_bytes);
    return owned_file_buffer_t(data, data ? size : 0);
}

bool save_file(const char* path, const void* data, DWORD size) {
    if (!path || !*path) return false;
    // Null data is accepted together with size 0, which makes the file empty.
    if (size && !data) {
        log_printf("save_file: no data for \"%s\"", ForwardSlashes(path).c_str());
        return false;
    }
    // Asked before anything is created, because afterwards a file made by this call could not be
    // told from one that was there before.
    bool target_existed = is_file(path);
    if (size != 0) {
        std::string folder = folder_of(path);
        char temp[MAX_PATH] = {};
        // With a unique number of 0 the system picks a free name and creates the file at once. It
        // fails when the folder does not exist, and then a new target goes on to the direct write
        // below, which makes the folder.
        if (!folder.empty() && GetTempFileNameA(folder.c_str(), kSaveTempPrefix, 0, temp)) {
            HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                DWORD error = 0;
                bool ok = write_and_close(h, data, size, &error);
                // The data is flushed and the handle closed before the move, so the target's name
                // never points to content still being written.
                if (ok && !MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
                    ok = false;
                    error = GetLastError();
                }
                if (!ok) {
                    DeleteFileA(temp);
                    log_printf("save_file: cannot write \"%s\" (%s)", ForwardSlashes(path).c_str(),
                               ErrorName(error).c_str());
                    // Deleting and logging may change the thread's last error, so the saved reason
                    // is put back last.
                    SetLastError(error);
                    return false;
                }
                return true;
            }
            DeleteFileA(temp);
        }
        // Without a temporary file an existing file would be overwritten in
        // place, and a failure part way would destroy it.
        if (target_existed) {
            const DWORD error = GetLastError();
            log_printf("save_file: cannot make a temporary file beside \"%s\" (%s)", ForwardSlashes(path).c_str(),
                       ErrorName(error).c_str());
            SetLastError(error);
            return false;
        }
    }
    // Direct write: a new file (its folder may not exist yet), or an empty one.
    if (!MakeSureDirectoryPathExists(path)) {
        const DWORD error = GetLastError();
        log_printf("save_file: cannot create the folder of \"%s\" (%s)", ForwardSlashes(path).c_str(),
                   ErrorName(error).c_str());
        SetLastError(error);
        return false;
    }
    // An existing target gets here only for an empty save, since the block above returns for every
    // other one. CREATE_ALWAYS then cuts it to zero length in place.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        log_printf("save_file: cannot create \"%s\" (%s)", ForwardSlashes(path).c_str(), ErrorName(error).c_str());
        SetLastError(error);
        return false;
    }
    DWORD error = 0;
    if (!write_and_close(h, data, size, &error)) {
        if (!target_existed) DeleteFileA(path);  // no half-written new file stays behind
        log_printf("save_file: cannot write \"%s\" (%s)", ForwardSlashes(path).c_str(), ErrorName(error).c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

int remove_stale_temporary_files(const char* folder) {
    if (!folder || !*folder) return 0;
    std::string base = folder;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    // Names are gathered first and deleted after both searches have ended, so no deletion happens
    // under a running FindNextFileA.
    std::vector<std::string> names;
    for (const std::string& pattern : {base + kSaveTempPrefix + "*.tmp", base + kCopyTemporaryPattern}) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = base + name;
        // DeleteFileA refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileA(path.c_str()))
            ++removed;
        else
            log_printf("cannot remove the stale temporary file \"%s\" (%s)", ForwardSlashes(path).c_str(),
                       ErrorName(GetLastError()).c_str());
    }
    if (removed > 0)
        log_printf("%d stale temporary file(s) of an interrupted save removed from \"%s\"", removed,
                   ForwardSlashes(folder).c_str());
    return removed;
}

void* load_packed_file(const resource_path_t& path, DWORD* size_out, uint32_t max_unpacked) {
    if (size_out) *size_out = 0;
    if (max_unpacked == 0) max_unpacked = kMaxUnpackedBlobSize;
    file_info_t info;
    // The size is checked before the file is read into memory. A file that cannot be located
    // passes this test and is reported by load_file.
    if (locate_file(path, &info) && info.size > max_packed_blob_size(max_unpacked)) {
        log_printf("load_packed_file: \"%s\" is too large (%llu bytes; it would unpack past the cap of %u bytes)",
                   ForwardSlashes(path.c_str()).c_str(), static_cast<unsigned long long>(info.size), max_unpacked);
        return nullptr;
    }
    DWORD size = 0;
    void* file = load_file(path, &size);
    if (!file) return nullptr;
    if (size < packed_blob_header_size) {
        log_printf("load_packed_file: \"%s\" is too short (%u bytes)", ForwardSlashes(path.c_str()).c_str(),
                   unsigned(size));
        LocalFree(file);
        return nullptr;
    }
    // unpack_blob answers with a buffer of its own, so the packed bytes are freed whether it
    // succeeds or not.
    void* out = unpack_blob(file, size, size_out, max_unpacked);
    LocalFree(file);
    if (!out) log_printf("load_packed_file: \"%s\" is damaged", ForwardSlashes(path.c_str()).c_str());
    return out;
}

bool save_packed_file(const char* path, const void* data, DWORD size, int level) {
    DWORD blob_size = 0;
    void* blob = pack_blob(level < 0 ? -1 : level, data, size, &blob_size);
    if (!blob) return false;
    bool ok = save_file(path, blob, blob_size);
    LocalFree(blob);
    return ok;
}

bool file_handle_t::open(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // Whatever was open is closed first, even if the new open then fails, so a failed open leaves
    // the object without a file.
    close();
    if (!path) {
        error_ = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (access & GENERIC_WRITE) MakeSureDirectoryPathExists(path);
    HANDLE h = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE while this class marks "closed" with
    // nullptr, so the failure value must never reach handle_.
    if (h == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        return false;
    }
    handle_ = h;
    error_ = 0;
    return true;
}

bool file_handle_t::close() {
    if (!handle_) return false;
    FlushFileBuffers(handle_);
    bool ok = CloseHandle(handle_) != FALSE;
    // Cleared even when CloseHandle failed, so the destructor does not close the same handle
    // again.
    handle_ = nullptr;
    return ok;
}

bool file_handle_t::write(const void* buffer, DWORD count, DWORD* written) {
    if (written) *written = 0;
    // Tested before the empty-buffer case: writing nothing to a closed file is still a failure.
    if (!handle_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!buffer || count == 0) return true;
    DWORD done = 0;
    const bool ok = WriteFile(handle_, buffer, count, &done, nullptr) != FALSE;
    if (written) *written = done;
    if (!ok) return false;
    if (done != count) {
        // A short write is a failure, never a silent loss of the rest.
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

bool load_record_table(std::vector<record180_t>& table, const char* name) {
    // Filled tables are not read again. A table loaded from an empty file stays empty, so the next
    // call reads the file once more.
    if (!table.empty()) return true;
    DWORD size = 0;
    owned_file_buffer_t file = load_file_owned(resource_path_t::from_key(10, name), 0);
    if (!file) return false;
    size = file.size();
    // 540 bytes make 3 records; 541 leave a remainder of 1 and are refused before the table is
    // touched.
    if (size % sizeof(record180_t) != 0) {
        log_printf("%s size error.", name);
        return false;
    }
    table.resize(size / sizeof(record180_t));
    if (size) std::memcpy(table.data(), file.data(), size);
    return true;
}

bool load_optional_record_table(std::vector<record180_t>& table, const char* name, const char* source,
                                const char* needed_by) {
    if (!table.empty()) return true;
    // Looked up first so that load_file never sees a missing table and does not log it as "not
    // found".
    if (!locate_file(resource_path_t::from_key(10, name))) {
        log_information_once(source, std::string("the game has no table \"") + name + "\" (only " + needed_by +
                                         " need it)");
        return false;
    }
    return load_record_table(table, name);
}

bool optional_file_exists(const resource_path_t& path, const char* source, const char* name,
                          const char* without_it) {
    if (path.empty()) return false;
    if (locate_file(path)) return true;
    log_information_once(source, std::string("the game has no ") + name + " (it is optional); " + without_it);
    return false;
}

// The static is made by the first call. The mutex is recursive, so a thread already holding it may
// lock it again without blocking itself.
std::recursive_mutex& text_table_lock() {
    static std::recursive_mutex m;
    return m;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_text_table_lock_at_start = text_table_lock();
}  // namespace
