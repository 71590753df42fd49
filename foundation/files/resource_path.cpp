/*
 * Checks names against the rules for bare resource names and makes the path objects the loaders
 * take. from_name checks and logs by itself, from_key leaves both to make_path, and program_built
 * takes its text unchecked. A path given any text passes through the private constructor, which
 * adds the lower-cased copy.
 */
#include "foundation/files/resource_path.h"

#include <utility>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/win32/text.h"

const char* resource_name_problem(std::string_view s, bool allow_empty) {
    const size_t n = s.size();
    if (n == 0) return allow_empty ? nullptr : "empty name";
    if (s[0] == '\\' || s[0] == '/') return "absolute path";
    size_t start = 0;
    // Runs one step past the end so that the last component is tested like the others: in "a\.."
    // start is 2 and i reaches 4, a length of 2, which is refused, while "a\..b" passes.
    for (size_t i = 0; i <= n; ++i) {
        const auto c = i < n ? static_cast<unsigned char>(s[i]) : 0u;
        if (i < n && win::text::IsLeadByte(c) && i + 1 < n) {
            ++i;
            continue;
        }
        if (i < n && (c < 0x20 || c == 0x7F)) return "control character";
        if (c == ':') return "drive or stream name";
        if (i == n || c == '\\' || c == '/') {
            if (i - start == 2 && s[start] == '.' && s[start + 1] == '.') return "\"..\" component";
            start = i + 1;
        }
    }
    return nullptr;
}

std::string resource_name_refusal(const char* who, std::string_view name, const char* problem) {
    std::string shown(name.substr(0, 300));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return std::string(who ? who : "") + ": refused name: " + problem + " \"" + shown + "\"";
}

// folded_ is made from path_, not from the moved-from argument, so path_ must stay declared before
// folded_ in the class.
resource_path_t::resource_path_t(std::string path) : path_(std::move(path)), folded_(win::text::LowerCase(path_)) {}

resource_path_t resource_path_t::from_name(std::string_view name, const char* who) {
    if (const char* problem = resource_name_problem(name)) {
        log_printf("%s", resource_name_refusal(who, name, problem).c_str());
        return resource_path_t();
    }
    return resource_path_t(std::string(name));
}

resource_path_t resource_path_t::from_key(int key, const char* name) {
    return resource_path_t(std::string(make_path(key, name ? name : "")));
}

resource_path_t resource_path_t::program_built(const char* path) {
    return path ? resource_path_t(std::string(path)) : resource_path_t();
}

resource_path_t resource_path_t::program_built(std::string path) { return resource_path_t(std::move(path)); }
