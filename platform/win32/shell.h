// ShellExecuteA: opening a web page, a prepared mail or a file or folder with
// the desktop's handler (xdg-open). Only these targets are opened:
//   - http:// and https:// addresses,
//   - mailto: addresses,
//   - existing files and folders inside the program folder or the user folder.
// Anything else is refused and logged. Nothing goes through a shell.
#pragma once
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace win {

// Results above 32 mean success.
inline constexpr INT SE_ERR_FNF = 2;
inline constexpr INT SE_ERR_ACCESSDENIED = 5;
inline constexpr INT SE_ERR_NOASSOC = 31;

// operation: null, "open" or "explore"; parameters must be empty.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show_command);

namespace shellexec {

enum class Target { Refused, WebAddress, MailAddress, LocalPath };
// What a target text (CP932) is, and its form for the handler (UTF-8 address
// or native path). user_folder and program_folder are native paths.
Target Classify(std::string_view target, const std::string& program_folder, const std::string& user_folder,
                std::string* handler_argument);

}  // namespace shellexec

namespace backend {

struct Shell {
    virtual ~Shell() = default;
    // Hands one checked argument to the desktop's handler; false when it could not be started.
    virtual bool Open(const std::string& argument) = 0;
};

Shell& shell();
void set_shell(Shell* s);  // nullptr restores the desktop handler
Shell& real_shell();

}  // namespace backend
}  // namespace win
