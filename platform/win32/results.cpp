/*
 * Holds the last error of each thread and gives codes their names for the log. Result codes are
 * looked up in one shared table, which starts with the common ones and grows through
 * RegisterResultNames; Win32 error codes go through a fixed switch and need neither table nor
 * lock.
 */
#include "platform/win32/results.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace win {

namespace {

thread_local DWORD t_last_error = 0;

// `lock` guards both maps. `names` keeps bare pointers, so registered texts must live as long as
// the program, as string literals do.
struct NameTable {
    std::mutex lock;
    std::map<HRESULT, const char*> names;
    // Entries are never erased and map nodes do not move, so a pointer into one stays good while
    // others are added.
    std::map<HRESULT, std::string> numeric;  // "0x%08X" texts handed out so far

    NameTable() {
        for (auto e : {ResultNameEntry{S_OK, "S_OK"}, {S_FALSE, "S_FALSE"},
                       {E_NOTIMPL, "E_NOTIMPL"}, {E_NOINTERFACE, "E_NOINTERFACE"},
                       {E_POINTER, "E_POINTER"}, {E_ABORT, "E_ABORT"}, {E_FAIL, "E_FAIL"},
                       {E_UNEXPECTED, "E_UNEXPECTED"}, {E_ACCESSDENIED, "E_ACCESSDENIED"},
                       {E_HANDLE, "E_HANDLE"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                       {E_INVALIDARG, "E_INVALIDARG"}})
            names.emplace(e.code, e.name);
    }
};

// Built on first use, so a registration made from another file's static initializer finds it
// ready.
NameTable& table() {
    static NameTable t;
    return t;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD err) { t_last_error = err; }

void RegisterResultNames(std::initializer_list<ResultNameEntry> names) {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // emplace leaves an existing entry alone, so the first name given to a code stays.
    for (auto e : names) t.names.emplace(e.code, e.name);
}

const char* ResultName(HRESULT hr) {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    if (auto it = t.names.find(hr); it != t.names.end()) return it->second;
    // The text is formatted only the first time a code is seen. The cast to unsigned makes
    // -2147024894 print as 0x80070002.
    auto [it, inserted] = t.numeric.try_emplace(hr);
    if (inserted) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
        it->second = buf;
    }
    return it->second.c_str();
}

// A code without a case comes back in decimal, 1223 as "1223".
std::string ErrorName(DWORD err) {
    switch (err) {
        case ERROR_SUCCESS: return "ERROR_SUCCESS";
        case ERROR_FILE_NOT_FOUND: return "ERROR_FILE_NOT_FOUND";
        case ERROR_PATH_NOT_FOUND: return "ERROR_PATH_NOT_FOUND";
        case ERROR_ACCESS_DENIED: return "ERROR_ACCESS_DENIED";
        case ERROR_INVALID_HANDLE: return "ERROR_INVALID_HANDLE";
        case ERROR_NOT_ENOUGH_MEMORY: return "ERROR_NOT_ENOUGH_MEMORY";
        case ERROR_NO_MORE_FILES: return "ERROR_NO_MORE_FILES";
        case ERROR_SHARING_VIOLATION: return "ERROR_SHARING_VIOLATION";
        case ERROR_LOCK_VIOLATION: return "ERROR_LOCK_VIOLATION";
        case ERROR_HANDLE_EOF: return "ERROR_HANDLE_EOF";
        case ERROR_FILE_EXISTS: return "ERROR_FILE_EXISTS";
        case ERROR_INVALID_PARAMETER: return "ERROR_INVALID_PARAMETER";
        case ERROR_DISK_FULL: return "ERROR_DISK_FULL";
        case ERROR_INSUFFICIENT_BUFFER: return "ERROR_INSUFFICIENT_BUFFER";
        case ERROR_ALREADY_EXISTS: return "ERROR_ALREADY_EXISTS";
        case ERROR_FILENAME_EXCED_RANGE: return "ERROR_FILENAME_EXCED_RANGE";
        case ERROR_MORE_DATA: return "ERROR_MORE_DATA";
        case ERROR_DEVICE_NOT_CONNECTED: return "ERROR_DEVICE_NOT_CONNECTED";
        case ERROR_CANT_RESOLVE_FILENAME: return "ERROR_CANT_RESOLVE_FILENAME";
        default: return std::to_string(err);
    }
}

}  // namespace win
