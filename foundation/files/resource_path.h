// The one form in which a path reaches the loaders. Names that come from data
// files and scripts are bare resource names: relative to the program folder,
// sub-folders allowed, and never absolute, with a drive ("X:"), with a ".."
// component, with control characters, or empty. Such a name is checked here
// on its way in, once, and its case is folded once for the lookups that
// ignore case (archive tree, image cache, texture reuse). Paths the program
// builds itself (a path key's result, a folder it chose, a tool's argument)
// enter through `program_built`, which says so at the call.
#pragma once
#include <string>
#include <string_view>

// Why `name` is no bare resource name ("absolute path", "drive or stream
// name", "\"..\" component", "control character", "empty name"), or nullptr
// when it is one. An empty name passes when `allow_empty` is set.
const char* resource_name_problem(std::string_view name, bool allow_empty = false);

// The one log line of a refused name: "<who>: refused name: <problem> \"<name>\""
// (the name cut to 300 bytes, control characters shown as '?').
std::string resource_name_refusal(const char* who, std::string_view name, const char* problem);

class resource_path_t {
public:
    // No path: every loader refuses it.
    resource_path_t() = default;

    // A bare resource name from data or a script, relative to the program
    // folder. A refused name gives an empty path and one log line naming `who`.
    static resource_path_t from_name(std::string_view name, const char* who);
    // The path of path key `key` for one bare name, built by make_path (which
    // checks the name); an empty path when make_path refused it.
    static resource_path_t from_key(int key, const char* name);
    // A path the program made itself, taken as it stands (null: no path).
    static resource_path_t program_built(const char* path);
    static resource_path_t program_built(std::string path);

    const char* c_str() const { return path_.c_str(); }
    const std::string& str() const { return path_; }
    bool empty() const { return path_.empty(); }
    // The path lower-cased (CP932-aware), made once when the path was made.
    const std::string& folded() const { return folded_; }

private:
    explicit resource_path_t(std::string path);
    std::string path_;
    std::string folded_;
};
