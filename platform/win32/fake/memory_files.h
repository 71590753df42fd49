// In-memory file system for tests. Roots: program "\game", documents
// "\documents", temporary "\tmp", config "\config". Names compare without
// regard to ASCII case.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/files.h"

namespace platform::fake {

class MemoryFiles final : public win::backend::FileSystem {
public:
    MemoryFiles();

    win::detail::FileObject* Open(std::string_view path, win::DWORD access, win::DWORD share,
                                  win::DWORD disposition, win::DWORD flags) override;
    bool Delete(std::string_view path) override;
    bool CreateDirectory(std::string_view path) override;
    bool RemoveDirectory(std::string_view path) override;
    win::DWORD Attributes(std::string_view path) override;
    bool Stat(std::string_view path, win::backend::DirEntry* entry) override;
    bool ListFolder(std::string_view folder, std::vector<win::backend::DirEntry>* entries) override;
    bool Move(std::string_view from, std::string_view to, win::DWORD flags) override;
    bool Copy(std::string_view from, std::string_view to, bool fail_if_exists) override;
    win::UINT CreateTempFile(std::string_view folder, std::string_view prefix, std::string* path) override;
    std::string RootFolder(win::backend::Root root) override;
    // An existing folder is private unless a test marked it shared.
    bool IsPrivateFolder(std::string_view folder) override;

    // Scripted faults. The next `calls` operations of kind `op` whose path
    // holds `path_part` (without regard to ASCII case; empty: any path) fail
    // with `error` (0: the operation's usual error). Rules apply in the order
    // they were added; Clear() drops them.
    enum class Op {
        Open,        // CreateFileA (ERROR_SHARING_VIOLATION; a lock violation or missing folder by error code)
        Read,        // ReadFile fails (ERROR_LOCK_VIOLATION)
        ShortRead,   // ReadFile succeeds with half the bytes asked for
        Write,       // WriteFile writes nothing and fails (ERROR_DISK_FULL)
        Flush,       // FlushFileBuffers (ERROR_DISK_FULL)
        TempName,    // GetTempFileNameA (ERROR_ACCESS_DENIED)
        Move,        // MoveFileExA (ERROR_ACCESS_DENIED)
        Copy,        // CopyFileA (ERROR_ACCESS_DENIED)
        CreateDirectory,  // (ERROR_ACCESS_DENIED)
        Delete,      // DeleteFileA (ERROR_SHARING_VIOLATION)
        List,        // listing a folder, FindFirstFileA with a wildcard (ERROR_ACCESS_DENIED)
    };
    void Fail(Op op, int calls, win::DWORD error = 0, std::string path_part = {});
    int FaultsLeft();  // calls still to fail, over every rule
    // Bytes that writes may still add in total; a write beyond it stores what
    // fits and fails with ERROR_DISK_FULL. nullopt: no limit.
    void SetDiskSpace(std::optional<uint64_t> bytes);
    // Scripted times of an existing file or folder.
    bool SetWriteTime(std::string_view path, win::FILETIME write_time);
    // Calls made so far, by kind (for tests that check what was attempted).
    int Calls(Op op);

    // Test helpers. Paths as the engine writes them; folders are created as needed.
    // WriteFile rewrites an existing file in place (open handles see it).
    void WriteFile(std::string_view path, std::string_view bytes);
    std::optional<std::string> ReadFile(std::string_view path);
    bool Exists(std::string_view path);
    std::vector<std::string> List();  // every file, as stored (original spelling)
    void Clear();                     // only the root folders remain
    // The folder counts as another user's (or writable by others) for IsPrivateFolder.
    void MarkShared(std::string_view folder);

    struct Node {
        bool directory = false;
        std::string name;  // spelling of the whole path at creation
        std::vector<uint8_t> data;
        win::FILETIME write_time{};
    };

    // Key of a path: components folded to lower case, joined by '\'.
    static std::string Key(std::string_view path);

    std::recursive_mutex& mutex() { return lock_; }

    // Used by open files: consumes a matching rule; true when the call must fail.
    bool TakeFault(Op op, std::string_view key, win::DWORD* error);
    // Used by open files: how many of `want` bytes the disk still takes.
    size_t TakeSpace(size_t want);

private:
    struct Rule {
        Op op;
        int calls;
        win::DWORD error;
        std::string part;  // folded
    };
    std::vector<Rule> rules_;
    std::optional<uint64_t> space_;
    std::map<int, int> calls_;
    unsigned temp_counter_ = 0;

    std::shared_ptr<Node> Find(const std::string& key);
    bool ParentExists(const std::string& key);

    std::recursive_mutex lock_;
    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::set<std::string> shared_;  // keys of folders marked shared
};

MemoryFiles& Files();

}  // namespace platform::fake
