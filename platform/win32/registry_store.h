// The in-memory settings tree behind both registry backends, and its text
// form: the settings file (REGEDIT4 lines in UTF-8).
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win32/types.h"

namespace win::registry {

struct Value {
    std::string name;  // CP932, spelling of the first write
    DWORD type = 0;
    std::string data;  // the stored bytes
};

struct Key {
    std::string path;  // CP932, normal form, spelling of the creation
    std::vector<Value> values;  // in the order of their first write (the file's order)
    // Folded value name -> position in `values`, so that reading a file of
    // many values stays fast.
    std::unordered_map<std::string, size_t> index;
};

// Normal form of a key path: no leading, trailing or doubled '\' (CP932-aware).
std::string NormalizePath(std::string_view path);
// Folded form used for comparisons (ASCII letters, whole characters).
std::string Fold(std::string_view s);
// Names the settings file can hold: CP932 that converts to UTF-8 and back
// unchanged, without control characters; value names also without '"', '\',
// '[', ']' and '='; key path components also without '[' and ']', and a key
// path not beginning with '-'.
bool IsStorableValueName(std::string_view name);
bool IsStorableKeyPath(std::string_view path);

class Store {
public:
    bool KeyExists(std::string_view path) const;
    // Creates the key (and implicitly every key above it); true when it was new.
    bool CreateKey(std::string_view path);
    const Value* Find(std::string_view path, std::string_view name) const;
    // The number of values of the key (0 when it has none or does not exist).
    size_t ValueCount(std::string_view path) const;
    // Returns an ERROR_ code.
    DWORD Set(std::string_view path, std::string_view name, DWORD type, std::string_view data);
    DWORD DeleteValue(std::string_view path, std::string_view name);
    DWORD DeleteKey(std::string_view path);
    void Clear() { keys_.clear(); }
    const std::map<std::string, Key>& keys() const { return keys_; }

    // The settings file text (UTF-8).
    std::string Serialize() const;
    // Parses a settings file; false with a reason (line number included) when
    // the text is damaged, and *out is left unchanged.
    static bool Parse(std::string_view text, Store* out, std::string* error);

private:
    std::map<std::string, Key> keys_;  // by folded path
};

}  // namespace win::registry
