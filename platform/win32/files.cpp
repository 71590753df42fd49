#include "platform/win32/files.h"

#include <atomic>

#include "platform/win32/results.h"

namespace win {
namespace backend {
namespace {
std::atomic<FileSystem*> g_files{nullptr};
}
FileSystem& files() {
    FileSystem* f = g_files.load(std::memory_order_acquire);
    return f ? *f : real_files();
}
void set_files(FileSystem* fs) { g_files.store(fs, std::memory_order_release); }
}  // namespace backend

namespace {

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
    detail::KernelObject* f = backend::files().Open(name, access, share, disposition, flags);
    return f ? static_cast<HANDLE>(f) : INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE h, void* buffer, DWORD to_read, DWORD* read, void*) {
    if (read) *read = 0;
    auto* f = AsFile(h);
    if (!f) return FALSE;
    DWORD done = 0;
    bool ok = f->Read(buffer, to_read, &done);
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
    int64_t d = distance_high ? ((int64_t(*distance_high) << 32) | DWORD(distance)) : int64_t(distance);
    int64_t pos = 0;
    if (!f->Seek(d, method, &pos)) return INVALID_SET_FILE_POINTER;
    if (distance_high) *distance_high = LONG(pos >> 32);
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
    delete static_cast<detail::KernelObject*>(h);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR name) { return name && backend::files().Delete(name) ? TRUE : FALSE; }
BOOL CreateDirectoryA(LPCSTR name, void*) { return name && backend::files().CreateDirectory(name) ? TRUE : FALSE; }
BOOL RemoveDirectoryA(LPCSTR name) { return name && backend::files().RemoveDirectory(name) ? TRUE : FALSE; }
DWORD GetFileAttributesA(LPCSTR name) {
    return name ? backend::files().Attributes(name) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace win
