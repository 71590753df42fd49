// In-memory file system for tests. Roots: program "\game", documents
// "\documents", temporary "\tmp", config "\config". Names compare without
// regard to ASCII case.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    std::string RootFolder(win::backend::Root root) override;

    // Test helpers. Paths as the engine writes them; folders are created as needed.
    void WriteFile(std::string_view path, std::string_view bytes);
    std::optional<std::string> ReadFile(std::string_view path);
    bool Exists(std::string_view path);
    std::vector<std::string> List();  // every file, as stored (original spelling)
    void Clear();                     // only the root folders remain

    struct Node {
        bool directory = false;
        std::string name;  // spelling of the whole path at creation
        std::vector<uint8_t> data;
        win::FILETIME write_time{};
    };

    // Key of a path: components folded to lower case, joined by '\'.
    static std::string Key(std::string_view path);

    std::recursive_mutex& mutex() { return lock_; }

private:
    std::shared_ptr<Node> Find(const std::string& key);
    bool ParentExists(const std::string& key);

    std::recursive_mutex lock_;
    std::map<std::string, std::shared_ptr<Node>> nodes_;
};

MemoryFiles& Files();

}  // namespace platform::fake
