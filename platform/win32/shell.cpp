/*
 * Opens addresses, files and folders and starts programs for the game, after sorting out what may
 * be opened. ShellExecuteA, CreateProcessA and NativePageAddress pass the given text to Classify,
 * which names the kind of target and writes the form to hand on. Local targets are resolved to
 * their real path and must lie in the program folder or the user folder. What is refused is
 * logged, and what passes in the first two goes to the backend from shell(), which set_shell can
 * replace.
 */
#include "platform/win32/shell.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#include "platform/win32/backend_switch.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/results.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/text.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<Shell, real_shell> g_shell;
}
Shell& shell() { return g_shell.get(); }
void set_shell(Shell* s) { g_shell.set(s); }
}  // namespace backend

namespace shellexec {
namespace {

// Only `s` is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// Printable ASCII without blanks, quotes or angle brackets.
bool IsAddressText(std::string_view s) {
    // Backslash and backtick fail too, as does each byte from 0x7F on, so an address with raw
    // CP932 characters is refused. An empty text passes.
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`') return false;
    }
    return true;
}

// `path` must already be resolved; the folder is resolved here, so links in either do not disturb
// the comparison. An empty or missing folder contains nothing.
bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    char* real_folder = ::realpath(folder.c_str(), nullptr);
    if (!real_folder) return false;
    std::string base = real_folder;
    std::free(real_folder);
    if (path == base) return true;
    // Without the closing slash, "/games/orven" would also match "/games/orven4/x". The root
    // already ends in one.
    if (base != "/") base += '/';
    return path.compare(0, base.size(), base) == 0;
}

// Log text without control characters.
std::string Printable(std::string_view s) {
    std::string out;
    // At most 200 bytes are kept, which bounds the length of a log line.
    for (unsigned char c : s.substr(0, 200)) out += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" sequences to bytes; false for a broken escape or an escaped NUL.
bool PercentDecode(std::string_view s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            *out += s[i];
            continue;
        }
        // Two characters must follow the '%': "%4" fails and "%41" gives 'A'.
        if (i + 2 >= s.size()) return false;
        const int high = HexDigitValue(s[i + 1]), low = HexDigitValue(s[i + 2]);
        // A zero byte would end the path early in the C calls that receive it later.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        *out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// A regular file (or, with folders allowed, a folder) inside either folder: its resolved path.
bool ResolveInside(std::string_view target, const std::string& program_folder, const std::string& user_folder,
                   bool folders_allowed, std::string* resolved) {
    // realpath follows links and "..", so the folder test below looks at where the file really is
    // and not at how it was spelled. It fails for a file that does not exist, so that counts as
    // refused too. *resolved may be set even when the answer is false.
    std::string native;
    if (!backend::ResolveNative(target, &native)) return false;
    char* real = ::realpath(native.c_str(), nullptr);
    if (!real) return false;
    *resolved = real;
    std::free(real);
    if (!Inside(*resolved, program_folder) && !Inside(*resolved, user_folder)) return false;
    if (folders_allowed) return true;
    struct stat st{};
    return ::stat(resolved->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// file:///path[?query][#part] of a page of the program's own.
Target ClassifyFileAddress(std::string_view target, const std::string& program_folder,
                           const std::string& user_folder, std::string* argument) {
    const std::string_view rest = target.substr(7);
    if (rest.empty() || rest[0] != '/') return Target::Refused;  // a host, or no path
    // The split comes before decoding, so an escaped "%3F" or "%23" stays part of the file name
    // and does not start a query or a part.
    const size_t end = rest.find_first_of("?#");
    const std::string_view escaped = rest.substr(0, end);
    const std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // This tests the escaped text: a raw blank is refused, while "%20" passes and is decoded
    // below.
    if (!IsAddressText(escaped) || !IsAddressText(tail)) return Target::Refused;
    std::string path, resolved;
    if (!PercentDecode(escaped, &path)) return Target::Refused;
    if (!ResolveInside(path, program_folder, user_folder, false, &resolved)) return Target::Refused;
    *argument = "file://" + text::PercentEncode(resolved, "/") + std::string(tail);
    return Target::LocalPage;
}

}  // namespace

// The order matters: known schemes are taken out first, then any other scheme is refused, and only
// the rest is treated as a path. *argument is written for accepted targets only.
Target Classify(std::string_view target, const std::string& program_folder, const std::string& user_folder,
                std::string* argument) {
    if (target.empty()) return Target::Refused;
    if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
        size_t host = target.find("//") + 2;
        if (host >= target.size() || target[host] == '/' || !IsAddressText(target)) return Target::Refused;
        *argument = std::string(target);
        return Target::WebAddress;
    }
    if (StartsWithNoCase(target, "mailto:")) {
        if (target.size() <= 7 || !IsAddressText(target)) return Target::Refused;
        *argument = std::string(target);
        return Target::MailAddress;
    }
    if (StartsWithNoCase(target, "file://")) return ClassifyFileAddress(target, program_folder, user_folder, argument);
    // Anything else that looks like an address (a scheme) is refused.
    size_t colon = target.find(':');
    // A colon at index 1 belongs to a drive letter, as in "C:\x", and goes on as a path; "ftp:"
    // has it at 3.
    if (colon != std::string_view::npos && colon > 1) return Target::Refused;
    std::string resolved;
    if (!ResolveInside(target, program_folder, user_folder, true, &resolved)) return Target::Refused;
    *argument = resolved;
    return Target::LocalPath;
}

}  // namespace shellexec

namespace {

// What the process HANDLE points to: CreateProcessA allocates it and CloseProcessHandle frees it.
struct ProcessRecord {
    long id = 0;
};

// Quotes group words and are dropped: a.exe "My File" "" gives three words, the last one empty,
// which is why `any` is kept apart from the word's length. A backslash does not escape a quote.
// Going byte by byte suits CP932, as no second byte has the code of a blank, tab or quote.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

}  // namespace

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, void*, void*, BOOL, DWORD, void*, LPCSTR, void*,
                    PROCESS_INFORMATION* info) {
    // Cleared first, so a failed call leaves no stale handle behind.
    if (info) *info = PROCESS_INFORMATION{};
    std::string program, native;
    // If the program folder has no native path, `program` stays empty and Classify finds nothing
    // inside it. The user folder is passed as empty below, so programs start from the program
    // folder alone.
    if (backend::NativePath(backend::real_files().RootFolder(backend::Root::Program), &native)) program = native;
    std::string path;
    if (!application ||
        shellexec::Classify(application, program, std::string(), &path) != shellexec::Target::LocalPath) {
        log_printf("CreateProcessA: refused \"%s\"", shellexec::Printable(application ? application : "").c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<std::string> words = SplitCommandLine(command_line ? command_line : "");
    // The first word is the program's own name by Windows convention. What runs is decided by
    // `application`, so that word is skipped.
    std::vector<std::string> arguments;
    for (size_t i = 1; i < words.size(); ++i) arguments.push_back(text::Cp932ToUtf8(words[i]));
    long id = 0;
    if (!backend::shell().Start(path, arguments, &id)) {
        log_printf("CreateProcessA: \"%s\" cannot be started", shellexec::Printable(application).c_str());
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The caller owns the record and gives it back through CloseProcessHandle; without `info` none
    // is made.
    if (info) {
        info->hProcess = new ProcessRecord{id};
        info->dwProcessId = DWORD(id);
    }
    return TRUE;
}

// Gives 0 once the process has ended, 258 while it still runs and 0xFFFFFFFF for a null handle. It
// asks the backend and does not wait here.
DWORD ProcessEnded(HANDLE process) {
    if (!process) return 0xFFFFFFFFu;
    return backend::shell().Ended(static_cast<ProcessRecord*>(process)->id) ? 0u : 258u;
}

// Takes handles from CreateProcessA, each of them once. Null is accepted and gives FALSE.
BOOL CloseProcessHandle(HANDLE process) {
    delete static_cast<ProcessRecord*>(process);
    return process ? TRUE : FALSE;
}

namespace {

// The native program folder and the user folder, as ShellExecuteA allows them.
void AllowedFolders(std::string* program, std::string* user) {
    // A folder without a native path leaves its string as it was. Callers pass empty strings, and
    // Inside lets nothing through for those.
    std::string native;
    if (backend::NativePath(backend::real_files().RootFolder(backend::Root::Program), &native)) *program = native;
    if (backend::NativePath(backend::real_files().RootFolder(backend::Root::Documents) + "\\Quellmoor\\orven4",
                            &native))
        *user = native;
}

}  // namespace

bool NativePageAddress(const std::string& file_address, std::string* native_address) {
    std::string program, user;
    AllowedFolders(&program, &user);
    // Web and mail addresses and plain paths are refused here as well. For them Classify may
    // already have written *native_address, so it counts only when the result is true.
    if (shellexec::Classify(file_address, program, user, native_address) != shellexec::Target::LocalPage) {
        log_printf("NativePageAddress: refused \"%s\"", shellexec::Printable(file_address).c_str());
        return false;
    }
    return true;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
    // The result is a number in the shape of a handle; by the Win32 convention values above 32
    // mean success, like the 42 at the end.
    auto result = [](INT v) { return reinterpret_cast<HINSTANCE>(intptr_t(v)); };
    std::string op = operation ? operation : "";
    // Accepts no operation, "open" or "explore", in lower case, and no parameters, so nothing can
    // be passed on to what is opened.
    if (!file || (!op.empty() && op != "open" && op != "explore") || (parameters && *parameters)) {
        log_printf("ShellExecuteA: refused \"%s\"", shellexec::Printable(file ? file : "").c_str());
        return result(SE_ERR_ACCESSDENIED);
    }
    std::string program, user, native;
    AllowedFolders(&program, &user);
    std::string argument;
    shellexec::Target t = shellexec::Classify(file, program, user, &argument);
    if (t == shellexec::Target::Refused) {
        // A file is named as the system spells it; one that is not there says so.
        std::string shown = file;
        struct stat st{};
        const bool local = std::string_view(file).find(':') == std::string_view::npos &&
                           backend::ResolveNative(file, &native);
        if (local) shown = text::Utf8ToCp932(native);
        // Classify refuses a missing file like any other, so this second look tells "not found"
        // from "not allowed". `native` is filled only when `local` is true.
        if (local && ::stat(native.c_str(), &st) != 0) {
            log_printf("ShellExecuteA: \"%s\" does not exist", shellexec::Printable(shown).c_str());
            return result(SE_ERR_FNF);
        }
        log_printf("ShellExecuteA: refused \"%s\"", shellexec::Printable(shown).c_str());
        return result(SE_ERR_ACCESSDENIED);
    }
    // Local targets are already native UTF-8 paths, so converting them as CP932 would spoil them.
    if (t == shellexec::Target::WebAddress || t == shellexec::Target::MailAddress)
        argument = text::Cp932ToUtf8(argument);
    if (!backend::shell().Open(argument)) {
        log_printf("ShellExecuteA: no handler for \"%s\"", shellexec::Printable(file).c_str());
        return result(SE_ERR_NOASSOC);
    }
    return result(42);
}

}  // namespace win
