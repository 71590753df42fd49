// Files and folders with the Win32 shape. Paths are engine paths: CP932,
// '\' or '/' as separators, a leading separator meaning absolute.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace win {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
// Writes only at the end: every WriteFile lands at the file's end as it is at
// that moment, whatever else has written to or emptied the file meanwhile.
inline constexpr DWORD FILE_APPEND_DATA = 0x0004u;
inline constexpr DWORD FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
inline constexpr DWORD CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1, FILE_ATTRIBUTE_HIDDEN = 0x2, FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20, FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u, FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
inline constexpr DWORD FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
// With an OVERLAPPED the read starts at its Offset/OffsetHigh and leaves the
// handle's file position alone, so threads may read one handle at once.
struct OVERLAPPED {
    ULONG_PTR Internal = 0, InternalHigh = 0;
    DWORD Offset = 0, OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};
BOOL ReadFile(HANDLE h, void* buffer, DWORD to_read, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE h, const void* buffer, DWORD to_write, DWORD* written, void* overlapped);
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* new_pos, DWORD method);
DWORD GetFileSize(HANDLE h, DWORD* size_high);
BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size);
BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write);
BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access, const FILETIME* write);
BOOL FlushFileBuffers(HANDLE h);
BOOL SetEndOfFile(HANDLE h);
BOOL CloseHandle(HANDLE h);

BOOL DeleteFileA(LPCSTR name);
BOOL CreateDirectoryA(LPCSTR name, void* security);
BOOL RemoveDirectoryA(LPCSTR name);
DWORD GetFileAttributesA(LPCSTR name);
// Attributes are not kept beyond what the file system shows (folder or not):
// setting them succeeds for an existing file or folder and changes nothing.
// Fails with ERROR_FILE_NOT_FOUND for a missing one.
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);

// Find-first over one folder: '?' matches one byte, '*' any run, letters
// match without regard to case, and a name without '.' matches as if it
// ended in '.'. Wildcards only in the last component. "." and ".." are not
// reported; matches come in byte order of their names.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime{};
    FILETIME ftLastAccessTime{};
    FILETIME ftLastWriteTime{};
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    CHAR cFileName[MAX_PATH] = {};
    CHAR cAlternateFileName[14] = {};
};
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// The pattern match of FindFirstFileA on one name.
bool MatchFileNamePattern(std::string_view pattern, std::string_view name);

// unique 0: creates a new empty file "<path>\<prefix up to 3>XXXX.tmp" and
// returns its number; otherwise only forms the name. 0 on failure.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_file_name);

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1, MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// The source is flushed to disk before it takes the target's place.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// Keeps the source's last write time. An existing target is replaced whole:
// the copy is written into a temporary file beside the target (named after
// kCopyTemporaryPattern) that then takes its place; a process killed in
// between leaves that file behind.
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists);
inline constexpr char kCopyTemporaryPattern[] = ".trv-copy-*";
// Creates every missing folder of `path` up to its last separator.
BOOL MakeSureDirectoryPathExists(LPCSTR path);

// A path as this system spells it, for the log and for messages: the engine's
// '\' separators become '/', character by character (a CP932 trail byte 0x5C
// stays).
std::string ForwardSlashes(std::string_view engine_path);

// Empty when the user's settings and data folders, and the folder of the game
// folder `game` in them (its own settings and saves), may be used; else a
// message for the player (UTF-8) and the program must not start.
std::string CheckUserFolders(std::string_view game = {});

// The program file: "<program folder>\orven4" (module must be nullptr).
DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size);
// The temporary folder with a trailing '\'. Returns the length, or the size
// needed (with the terminator) when `size` is too small.
DWORD GetTempPathA(DWORD size, LPSTR buffer);

inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
// CSIDL_PERSONAL is the documents folder; `path` has room for MAX_PATH.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

namespace detail {

// Every HANDLE the layer gives out points at one of these; CloseHandle deletes it.
struct KernelObject {
    virtual ~KernelObject() = default;
};

struct FileObject : KernelObject {
    virtual bool Read(void* buffer, DWORD size, DWORD* done) = 0;
    // Reads at `offset` without moving the file position.
    virtual bool ReadAt(void* buffer, DWORD size, int64_t offset, DWORD* done) = 0;
    virtual bool Write(const void* buffer, DWORD size, DWORD* done) = 0;
    virtual bool Seek(int64_t distance, DWORD method, int64_t* new_pos) = 0;
    virtual bool Size(int64_t* size) = 0;
    virtual bool Times(FILETIME* creation, FILETIME* access, FILETIME* write) = 0;
    virtual bool SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) = 0;
    virtual bool Flush() = 0;
    virtual bool SetEnd() = 0;
};

}  // namespace detail

namespace backend {

enum class Root { Program, Documents, Temporary, Config };

// One folder entry: its name as stored (CP932) and what the file system says.
struct DirEntry {
    std::string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
};

// The file system the functions above work on. Failures set the last error.
struct FileSystem {
    virtual ~FileSystem() = default;
    virtual detail::FileObject* Open(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                                     DWORD flags) = 0;
    virtual bool Delete(std::string_view path) = 0;
    virtual bool CreateDirectory(std::string_view path) = 0;
    virtual bool RemoveDirectory(std::string_view path) = 0;
    virtual DWORD Attributes(std::string_view path) = 0;
    // The entry a path names (its name as stored on disk).
    virtual bool Stat(std::string_view path, DirEntry* entry) = 0;
    // Every entry of a folder except "." and "..", in any order.
    virtual bool ListFolder(std::string_view folder, std::vector<DirEntry>* entries) = 0;
    // MoveFileExA: REPLACE_EXISTING / COPY_ALLOWED; the source is flushed first.
    virtual bool Move(std::string_view from, std::string_view to, DWORD flags) = 0;
    virtual bool Copy(std::string_view from, std::string_view to, bool fail_if_exists) = 0;
    // GetTempFileNameA with unique 0: creates the file, gives its path and number.
    virtual UINT CreateTempFile(std::string_view folder, std::string_view prefix, std::string* path) = 0;
    // A root folder in engine form (CP932, '\' separators, no trailing separator).
    virtual std::string RootFolder(Root root) = 0;
    // The program's own file in engine form. The program folder (the game
    // folder) need not hold it; a file system without one gives the name
    // "orven4" in the program folder.
    virtual std::string ProgramFile() { return RootFolder(Root::Program) + "\\orven4"; }
    // Empty when the user's own folders are safe to use, else why not (a
    // message for the player, UTF-8): no home at all, a folder of the game
    // that another user owns or may write, or the folder of the game folder
    // `game` (its settings and saves) that is a link to another place.
    virtual std::string CheckUserFolders(std::string_view game) { return {}; }
    // Whether the folder is this user's own: a folder itself (not a link to
    // one) that belongs to this user and that no other user may write into,
    // so what lies in it is the program's to delete.
    virtual bool IsPrivateFolder(std::string_view folder) = 0;
};

// The "TRVXXXX.tmp" search shared by the backends: tries numbers from a
// per-process start with CREATE_NEW until one is free.
UINT CreateTempFileWith(FileSystem& fs, std::string_view folder, std::string_view prefix, std::string* path);

FileSystem& files();
void set_files(FileSystem* fs);  // nullptr restores the real file system
FileSystem& real_files();

// Real file system: where the program folder is (from --game-dir, ORVEN4_GAME_DIR
// or the executable's folder); a native (UTF-8) path.
void SetProgramFolderNative(const std::string& native_folder);

}  // namespace backend
}  // namespace win
