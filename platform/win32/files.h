// Files and folders with the Win32 shape. Paths are engine paths: CP932,
// '\' or '/' as separators, a leading separator meaning absolute.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace win {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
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

namespace detail {

// Every HANDLE the layer gives out points at one of these; CloseHandle deletes it.
struct KernelObject {
    virtual ~KernelObject() = default;
};

struct FileObject : KernelObject {
    virtual bool Read(void* buffer, DWORD size, DWORD* done) = 0;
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

// The file system the functions above work on. Failures set the last error.
struct FileSystem {
    virtual ~FileSystem() = default;
    virtual detail::FileObject* Open(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                                     DWORD flags) = 0;
    virtual bool Delete(std::string_view path) = 0;
    virtual bool CreateDirectory(std::string_view path) = 0;
    virtual bool RemoveDirectory(std::string_view path) = 0;
    virtual DWORD Attributes(std::string_view path) = 0;
    // A root folder in engine form (CP932, '\' separators, no trailing separator).
    virtual std::string RootFolder(Root root) = 0;
};

FileSystem& files();
void set_files(FileSystem* fs);  // nullptr restores the real file system
FileSystem& real_files();

// Real file system: where the program folder is (from --game-dir, ORVEN4_GAME_DIR
// or the executable's folder); a native (UTF-8) path.
void SetProgramFolderNative(const std::string& native_folder);

}  // namespace backend
}  // namespace win
