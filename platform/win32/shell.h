// ShellExecuteA: opening a web page, a prepared mail or a file or folder with
// the desktop's handler (xdg-open). Only these targets are opened:
//   - http:// and https:// addresses,
//   - mailto: addresses,
//   - existing files and folders inside the program folder or the user folder,
//   - file:// addresses of an existing file inside those folders, with a query
//     (a page of the program's own, opened with its parameters).
// Anything else is refused and logged. Nothing goes through a shell.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace win {

// Results above 32 mean success.
inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_ACCESSDENIED = 5;
inline constexpr INT SE_ERR_NOASSOC = 31;

// operation: null, "open" or "explore"; parameters must be empty.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show_command);

// A page of the program's own as the system names it, for a browser inside
// the program: the file:// address of an existing file inside the program or
// user folder (the engine's spelling, escaped) becomes the address of the
// file as the disk spells it (UTF-8, escaped), its query kept. False (logged)
// for any other address.
bool NativePageAddress(const std::string& file_address, std::string* native_address);

// CreateProcessA for the program's own helper programs: `application` is a
// program file inside the program folder (anything else is refused and
// logged); `command_line` is split at blanks outside double quotes into the
// arguments, its first word standing for the program itself. No shell; the
// environment, folder, start-up information and flags are not used. The
// thread handle is always null.
struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};
BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void* process_attributes, void* thread_attributes,
                    BOOL inherit_handles, DWORD flags, void* environment, LPCSTR directory, void* startup_info,
                    PROCESS_INFORMATION* info);
// A process handle of CreateProcessA: WAIT_OBJECT_0 (0) once it has ended,
// WAIT_TIMEOUT (258) while it runs. Only looks (no waiting).
DWORD ProcessEnded(HANDLE process);
// Frees a process handle of CreateProcessA (the process goes on).
BOOL CloseProcessHandle(HANDLE process);

// The notification area. The icon is one of the program's (LoadIconA); the
// tip is CP932, at most 127 bytes. Where the desktop has no notification area
// NIM_ADD fails, and callers keep the window reachable some other way.
inline constexpr DWORD NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4;
struct NOTIFYICONDATAA {
    DWORD cbSize = sizeof(NOTIFYICONDATAA);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    CHAR szTip[128] = {};
};
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

namespace shellexec {

enum class Target { Refused, WebAddress, MailAddress, LocalPath, LocalPage };
// What a target text (CP932) is, and its form for the handler (UTF-8 address
// or native path). user_folder and program_folder are native paths.
// A file:// address has an empty host; its path is percent-escaped CP932 with
// '/' separators and names a regular file inside either folder; what follows
// it ('?' query, '#' part) is printable ASCII. The handler gets the resolved
// path percent-escaped (letters, digits, "-._~/" stay) and the rest as given.
// Local paths (the engine's '\' form or '/') are resolved as the file layer
// resolves them (the program's roots, names without regard to letter case)
// and handed over as the native path of what is on the disk.
Target Classify(std::string_view target, const std::string& program_folder, const std::string& user_folder,
                std::string* handler_argument);

}  // namespace shellexec

namespace backend {

struct Shell {
    virtual ~Shell() = default;
    // Hands one checked argument to the desktop's handler; false when it could not be started.
    virtual bool Open(const std::string& argument) = 0;
    // Starts a program (native path, UTF-8 arguments after argv[0]); its id
    // in *id. False when it could not be started.
    virtual bool Start(const std::string& program, const std::vector<std::string>& arguments, long* id) = 0;
    // The program started with that id has ended (and is reaped).
    virtual bool Ended(long id) = 0;
};

Shell& shell();
void set_shell(Shell* s);  // nullptr restores the desktop handler
Shell& real_shell();

}  // namespace backend
}  // namespace win
