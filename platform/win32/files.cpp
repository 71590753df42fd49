/*
 * Answers Win32-style file calls through a replaceable FileSystem. Calls that take a path check
 * their pointers and hand the work to files(); a successful open gives back a KernelObject whose
 * address is the HANDLE. Calls that take a handle turn it back into its object and work on that
 * directly, so a file opened before set_files keeps its own object. Find handles hold a finished
 * list of entries that FindNextFileA walks. Failures are told as in Win32, by the return value and
 * the last error, which is left to the backend where the backend fails.
 */
#include "platform/win32/files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/win32/backend_switch.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<FileSystem, real_files> g_files;
}
FileSystem& files() { return g_files.get(); }
void set_files(FileSystem* fs) { g_files.set(fs); }
}  // namespace backend

namespace {

// Turns a handle into a file, or returns null with ERROR_INVALID_HANDLE set. The dynamic_cast
// turns away other kinds, such as a handle from FindFirstFileA. It reads the object, so the handle
// must not have been closed yet.
detail::FileObject* AsFile(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* f = dynamic_cast<detail::FileObject*>(static_cast<detail::KernelObject*>(h));
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void*, DWORD disposition, DWORD flags, HANDLE) {
    if (!name || !*name || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(name && *name ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Converted to KernelObject* before it becomes a HANDLE, as AsFile and CloseHandle cast the
    // HANDLE back to exactly that type.
    detail::KernelObject* f = backend::files().Open(name, access, share, disposition, flags);
    return f ? static_cast<HANDLE>(f) : INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD to_read, DWORD* read, void* overlapped) {
    // Cleared first, so a bad handle reports 0 bytes; after a backend failure the count is still
    // passed on, since part of the data may have been read.
    if (read) *read = 0;
    auto* f = AsFile(h);
    if (!f) return FALSE;
    DWORD done = 0;
    bool ok = false;
    if (overlapped) {
        auto* o = static_cast<OVERLAPPED*>(overlapped);
        // With an OVERLAPPED the read starts at the offset it carries and not at the file
        // position: OffsetHigh 1 and Offset 0 mean byte 4294967296.
        ok = f->ReadAt(buffer, to_read, (int64_t(o->OffsetHigh) << 32) | o->Offset, &done);
        o->InternalHigh = done;
    } else {
        ok = f->Read(buffer, to_read, &done);
    }
    if (read) *read = done;
    return ok ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD to_write, DWORD* written, void*) {
    if (written) *written = 0;
    auto* f = AsFile(h);
    if (!f) return FALSE;
    DWORD done = 0;
    bool ok = f->Write(buffer, to_write, &done);
    if (written) *written = done;
    return ok ? TRUE : FALSE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method) {
    auto* f = AsFile(h);
    if (!f) return INVALID_SET_FILE_POINTER;
    // The two halves form one signed 64-bit distance. The DWORD cast keeps a negative low half
    // from filling the upper bits with ones: high 0 and low -1 give 4294967295, while -1 with no
    // high pointer stays -1.
    int64_t d = distance_high ? ((int64_t(*distance_high) << 32) | DWORD(distance)) : int64_t(distance);
    int64_t pos = 0;
    if (!f->Seek(d, method, &pos)) return INVALID_SET_FILE_POINTER;
    if (distance_high) *distance_high = LONG(pos >> 32);
    // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 0xFFFFFFFF; a
    // caller then tells success by this cleared error.
    SetLastError(ERROR_SUCCESS);
    return DWORD(pos);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* new_pos, DWORD method) {
    auto* f = AsFile(h);
    if (!f) return FALSE;
    int64_t pos = 0;
    if (!f->Seek(distance.QuadPart, method, &pos)) return FALSE;
    if (new_pos) new_pos->QuadPart = pos;
    return TRUE;
}

DWORD GetFileSize(HANDLE h, DWORD* size_high) {
    auto* f = AsFile(h);
    int64_t size = 0;
    if (!f || !f->Size(&size)) return INVALID_FILE_SIZE;
    if (size_high) *size_high = DWORD(uint64_t(size) >> 32);
    // As in SetFilePointer, the cleared error marks a size of 4294967295 as success.
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
    auto* f = AsFile(h);
    int64_t s = 0;
    if (!f || !size || !f->Size(&s)) return FALSE;
    size->QuadPart = s;
    return TRUE;
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write) {
    auto* f = AsFile(h);
    return f && f->Times(creation, access, write) ? TRUE : FALSE;
}

BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access, const FILETIME* write) {
    auto* f = AsFile(h);
    return f && f->SetTimes(creation, access, write) ? TRUE : FALSE;
}

BOOL FlushFileBuffers(HANDLE h) {
    auto* f = AsFile(h);
    return f && f->Flush() ? TRUE : FALSE;
}

BOOL SetEndOfFile(HANDLE h) {
    auto* f = AsFile(h);
    return f && f->SetEnd() ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE h) {
    if (!h || h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Works for file and find handles alike, since both are KernelObjects. The object is gone
    // afterwards, so a handle may be closed only once; deleting through the base type needs a
    // virtual destructor there.
    delete static_cast<detail::KernelObject*>(h);
    return TRUE;
}

std::string CheckUserFolders(std::string_view game) { return backend::files().CheckUserFolders(game); }

BOOL DeleteFileA(LPCSTR name) { return name && backend::files().Delete(name) ? TRUE : FALSE; }
BOOL CreateDirectoryA(LPCSTR name, void*) { return name && backend::files().CreateDirectory(name) ? TRUE : FALSE; }
BOOL RemoveDirectoryA(LPCSTR name) { return name && backend::files().RemoveDirectory(name) ? TRUE : FALSE; }
DWORD GetFileAttributesA(LPCSTR name) {
    return name ? backend::files().Attributes(name) : INVALID_FILE_ATTRIBUTES;
}
BOOL SetFileAttributesA(LPCSTR name, DWORD) {
    if (!name || backend::files().Attributes(name) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}


namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the last separator, stepping characters so that a trail byte
// 0x5C is never taken for one; npos when there is none.
size_t LastSeparator(std::string_view path) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        // A lead byte takes the byte after it along, whatever its value. One at the very end has
        // no partner and goes to the separator test.
        if (text::IsLeadByte(c) && i + 1 < path.size()) {
            ++i;
        } else if (IsSeparator(char(c))) {
            last = i;
        }
    }
    return last;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("?*") != std::string_view::npos; }

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool MatchBytes(std::string_view p, std::string_view n) {
    // Greedy '*' with one back-tracking point: linear for any pattern.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() &&
                   (p[pi] == '?' || FoldAscii(static_cast<unsigned char>(p[pi])) ==
                                        FoldAscii(static_cast<unsigned char>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            // Mismatch after a '*': let it swallow one more byte and try the rest again. With
            // "*ab" and "aab", 'a' matches, 'b' fails against the second 'a', mark goes to 1, and
            // "ab" then matches the rest.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

void FillFindData(const backend::DirEntry& e, WIN32_FIND_DATAA* data) {
    *data = WIN32_FIND_DATAA{};
    data->dwFileAttributes = e.attributes;
    data->ftCreationTime = e.creation;
    data->ftLastAccessTime = e.access;
    data->ftLastWriteTime = e.write;
    data->nFileSizeHigh = DWORD(e.size >> 32);
    data->nFileSizeLow = DWORD(e.size);
    size_t n = std::min<size_t>(e.name.size(), MAX_PATH - 1);
    std::memcpy(data->cFileName, e.name.data(), n);
}

struct FindObject final : detail::KernelObject {
    std::vector<backend::DirEntry> entries;
    size_t next = 0;
};

// Copies `s` into a caller buffer of `size` bytes as the Win32 path getters do.
DWORD CopyOut(const std::string& s, LPSTR buffer, DWORD size) {
    // s.size() leaves out the terminator, so size must be greater: for "\tmp\", 5 characters, size
    // 5 fails and returns the 6 bytes needed, while size 6 succeeds and returns 5.
    if (!buffer || size <= s.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return DWORD(s.size() + 1);
    }
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return DWORD(s.size());
}

std::string WithTrailingSeparator(std::string s) {
    if (s.empty() || !IsSeparator(s.back()) || (s.size() >= 2 && text::IsLeadByte(static_cast<unsigned char>(s[s.size() - 2]))))
        s += '\\';
    return s;
}

}  // namespace

bool MatchFileNamePattern(std::string_view pattern, std::string_view name) {
    if (MatchBytes(pattern, name)) return true;
    // A name without a dot is tried once more with one at its end, so "*.*" finds "README" as
    // "README.".
    if (name.find('.') != std::string_view::npos) return false;
    std::string dotted(name);
    dotted += '.';
    return MatchBytes(pattern, dotted);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !*pattern || !data) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string_view p(pattern);
    size_t sep = LastSeparator(p);
    std::string_view last = sep == std::string_view::npos ? p : p.substr(sep + 1);
    auto find = std::make_unique<FindObject>();
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!HasWildcard(last)) {
        backend::DirEntry e;
        if (!backend::files().Stat(p, &e)) return INVALID_HANDLE_VALUE;
        find->entries.push_back(std::move(e));
    } else {
        // A bare pattern searches "."; "\*.dat" leaves an empty folder part, which stands for the
        // root.
        std::string folder(sep == std::string_view::npos ? std::string_view(".") : p.substr(0, sep));
        if (folder.empty()) folder = "\\";
        std::vector<backend::DirEntry> all;
        if (!backend::files().ListFolder(folder, &all)) return INVALID_HANDLE_VALUE;
        // Names that would not fit cFileName with its terminator are left out rather than cut.
        for (auto& e : all)
            if (e.name.size() < MAX_PATH && MatchFileNamePattern(last, e.name)) find->entries.push_back(std::move(e));
        if (find->entries.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        // Sorted by byte value, so the order does not depend on how the backend lists its entries.
        std::sort(find->entries.begin(), find->entries.end(),
                  [](const backend::DirEntry& a, const backend::DirEntry& b) { return a.name < b.name; });
    }
    FillFindData(find->entries[0], data);
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    // The list is a snapshot: later changes to the folder do not show in FindNextFileA. The caller
    // owns the object until FindClose or CloseHandle deletes it.
    return static_cast<detail::KernelObject*>(find.release());
}

BOOL FindNextFileA(HANDLE h, WIN32_FIND_DATAA* data) {
    auto* f = h && h != INVALID_HANDLE_VALUE ? dynamic_cast<FindObject*>(static_cast<detail::KernelObject*>(h)) : nullptr;
    if (!f || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (f->next >= f->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(f->entries[f->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE h) {
    auto* f = h && h != INVALID_HANDLE_VALUE ? dynamic_cast<FindObject*>(static_cast<detail::KernelObject*>(h)) : nullptr;
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete f;
    return TRUE;
}

namespace backend {

// Tries up to 65535 names and returns the number used, 1 to 0xFFFF, leaving 0 free to mean
// failure. The counter makes the next call begin after the last number found, which saves retrying
// names just taken: after 0x0001 it tries 0x0002, and after 0xFFFF it wraps to 0x0001.
UINT CreateTempFileWith(FileSystem& fs, std::string_view folder, std::string_view prefix, std::string* path) {
    static std::atomic<unsigned> counter{0};
    std::string base = WithTrailingSeparator(std::string(folder)) + std::string(prefix.substr(0, 3));
    unsigned start = counter.fetch_add(1);
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        unsigned n = ((start + i) % 0xFFFF) + 1;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", n);
        std::string candidate = base + hex + ".tmp";
        if (candidate.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        // CREATE_NEW asks the backend to fail on an existing name, so a file already there is not
        // overwritten. The new file is closed at once but left in place, empty, to hold the name.
        detail::FileObject* f = fs.Open(candidate, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (f) {
            delete f;
            *path = candidate;
            counter.store(n);
            return n;
        }
        // Only a taken name is worth another try; an error such as a missing folder would come
        // back for each number.
        DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace backend

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name) {
    if (!path || !*path || !temp_file_name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
    std::string made;
    // A number given by the caller only forms the name: no file is made or looked for. 0x12345
    // gives "2345" in the name, while the return value stays 0x12345.
    if (unique != 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", unique & 0xFFFF);
        made = WithTrailingSeparator(path) + pre + hex + ".tmp";
        if (made.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
    } else {
        unique = backend::files().CreateTempFile(path, pre, &made);
        if (!unique) return 0;
    }
    std::memcpy(temp_file_name, made.c_str(), made.size() + 1);
    return unique;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to || !*from || !*to) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return backend::files().Move(from, to, flags) ? TRUE : FALSE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
    if (!from || !to || !*from || !*to) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return backend::files().Copy(from, to, fail_if_exists != FALSE) ? TRUE : FALSE;
}

std::string ForwardSlashes(std::string_view engine_path) {
    std::string out(engine_path);
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (text::IsLeadByte(c) && i + 1 < out.size())
            ++i;
        else if (c == '\\')
            out[i] = '/';
    }
    return out;
}

// Creates, from left to right, each missing folder that is followed by a separator. "a\b\c.txt"
// makes "a" and then "a\b"; the part after the last separator is taken as a file name and not
// made.
BOOL MakeSureDirectoryPathExists(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string_view p(path);
    if (p.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    auto& fs = backend::files();
    for (size_t i = 0; i < p.size(); ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (text::IsLeadByte(c) && i + 1 < p.size()) {
            ++i;
            continue;
        }
        if (!IsSeparator(char(c)) || i == 0 || IsSeparator(p[i - 1])) continue;
        std::string folder(p.substr(0, i));
        DWORD a = fs.Attributes(folder);
        if (a != INVALID_FILE_ATTRIBUTES) {
            if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            continue;
        }
        if (!fs.CreateDirectory(folder)) {
            // Another process may have made the folder since the first check, which counts as
            // success. The error is saved first because the second Attributes call may replace it.
            DWORD e = GetLastError();
            DWORD again = fs.Attributes(folder);
            if (again == INVALID_FILE_ATTRIBUTES || !(again & FILE_ATTRIBUTE_DIRECTORY)) {
                SetLastError(e);
                return FALSE;
            }
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size) {
    if (module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string s = WithTrailingSeparator(backend::files().RootFolder(backend::Root::Program)) + "orven4";
    if (!file_name || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // For "\game\orven4", 12 characters, a size of 5 yields "\gam" with its terminator and returns
    // 5; it takes 13 to hold the whole path.
    if (size <= s.size()) {
        // Win32 cuts the name to the buffer and reports the buffer size.
        std::memcpy(file_name, s.data(), size - 1);
        file_name[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(file_name, s.c_str(), s.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return DWORD(s.size());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    std::string s = WithTrailingSeparator(backend::files().RootFolder(backend::Root::Temporary));
    return CopyOut(s, buffer, size);
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
    // CSIDL_FLAG_CREATE is masked off, as it is an option added to the folder number. Documents is
    // the one folder served.
    if (!path || (csidl & ~CSIDL_FLAG_CREATE) != CSIDL_PERSONAL) return E_INVALIDARG;
    std::string s = backend::files().RootFolder(backend::Root::Documents);
    if (s.size() >= MAX_PATH) return E_FAIL;
    if (csidl & CSIDL_FLAG_CREATE) {
        // The separator is added because the call only creates folders that one follows; without
        // it the last folder would not be made.
        if (!MakeSureDirectoryPathExists(WithTrailingSeparator(s).c_str())) return E_FAIL;
    }
    std::memcpy(path, s.c_str(), s.size() + 1);
    return S_OK;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
    return SUCCEEDED(SHGetFolderPathA(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, 0, path)) ? TRUE
                                                                                                          : FALSE;
}

}  // namespace win
