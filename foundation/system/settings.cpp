#include "foundation/system/settings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"

namespace {

// "Software\<maker>\<product or Common>[\<section>]".
std::string key_path(HKEY root, const char* section) {
    std::string path = std::string("Software\\") + settings_maker_name + "\\" +
                       (root == SETTINGS_ROOT_COMMON ? settings_common_key_name : settings_product_name);
    if (section && *section) path += std::string("\\") + section;
    return path;
}

HKEY real_root(HKEY root) { return root == SETTINGS_ROOT_COMMON ? HKEY_CURRENT_USER : root; }

// What was read from the store, kept while the store's revision stays the
// same, so that settings asked for every frame (or every character typed)
// do not go to the store each time. Any write or reload changes the
// revision; the writes below also drop what was kept at once.
struct KeptValue {
    bool found = false;
    DWORD type = 0;
    std::string data;
};

// The standard library walks every kept node to find one while there are
// few of them (its hash of a string is counted slow); each frame asks for
// several settings, and those scattered nodes are rarely still in the cache.
// With this hasher a find goes to its bucket.
struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};

struct KeptSettings {
    std::mutex lock;
    const win::backend::Registry* store = nullptr;
    uint64_t revision = 0;
    std::unordered_map<std::string, KeptValue, IdHash, std::equal_to<>> values;  // by root, section and name
};

KeptSettings& kept_settings() {
    static KeptSettings k;
    return k;
}

void forget_kept_settings() {
    KeptSettings& k = kept_settings();
    std::lock_guard<std::mutex> g(k.lock);
    k.values.clear();
    k.store = nullptr;
    k.revision = 0;
}

// Reads one value from the store (whole, whatever its size).
KeptValue fetch_setting(HKEY root, const char* section, const char* name) {
    KeptValue v;
    HKEY key = nullptr;
    if (RegOpenKeyExA(real_root(root), key_path(root, section).c_str(), 0, KEY_READ, &key) != LONG(ERROR_SUCCESS))
        return v;
    DWORD size = 0, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == LONG(ERROR_SUCCESS)) {
        v.data.resize(size);
        DWORD got = size;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v.data.data()), &got) ==
                LONG(ERROR_SUCCESS) &&
            got <= size) {
            v.data.resize(got);
            v.type = type;
            v.found = true;
        } else {
            v.data.clear();
        }
    }
    RegCloseKey(key);
    return v;
}

// The value as the store holds it now: kept, or read and kept.
KeptValue lookup_setting(HKEY root, const char* section, const char* name) {
    win::backend::Registry& store = win::backend::registry();
    const uint64_t revision = store.Revision();
    if (revision == 0) return fetch_setting(root, section, name);
    // Built in a buffer kept by the thread: no allocation for a lookup.
    thread_local std::string id;
    id.clear();
    id += root == SETTINGS_ROOT_COMMON ? 'C' : char('0' + (reinterpret_cast<uintptr_t>(root) & 0xF));
    id += section ? section : "";
    id += '\0';
    id += name ? name : "";
    KeptSettings& k = kept_settings();
    {
        std::lock_guard<std::mutex> g(k.lock);
        if (k.store != &store || k.revision != revision) {
            k.values.clear();
            k.store = &store;
            k.revision = revision;
        }
        auto it = k.values.find(id);
        if (it != k.values.end()) return it->second;
    }
    std::string key = id;  // the buffer is the thread's, and the read below may look up settings too
    KeptValue v = fetch_setting(root, section, name);
    std::lock_guard<std::mutex> g(k.lock);
    // Kept only when nothing changed the store meanwhile.
    if (k.store == &store && k.revision == revision && store.Revision() == revision)
        k.values.emplace(std::move(key), v);
    return v;
}

// Reads a value of at most four bytes into the low-order bytes of *out.
bool read_four_bytes(const char* section, const char* name, DWORD* out) {
    const KeptValue v = lookup_setting(HKEY_CURRENT_USER, section, name);
    if (!v.found || v.data.size() > 4) return false;
    BYTE bytes[4] = {};
    std::memcpy(bytes, v.data.data(), v.data.size());
    *out = le::read32(bytes);
    return true;
}

}  // namespace

int read_setting_raw(HKEY root, const char* section, const char* name, void* dest, DWORD max_size, DWORD* out_size) {
    if (out_size) *out_size = 0;
    const KeptValue v = lookup_setting(root, section, name);
    if (!v.found) return 0;
    // No limit means a four-byte variable: a longer value is not read.
    const DWORD limit = max_size ? max_size : 4;
    const DWORD length = DWORD(v.data.size());
    if (length > limit || (length > 0 && !dest)) return 0;
    if (length > 0) std::memcpy(dest, v.data.data(), length);
    if (out_size) *out_size = length;
    return 1;
}

int read_setting(const char* section, const char* name, void* dest, DWORD max_size, DWORD* out_size) {
    return read_setting_raw(HKEY_CURRENT_USER, section, name, dest, max_size, out_size);
}

int query_setting(HKEY root, const char* section, const char* name, DWORD* out_size, DWORD* out_type) {
    if (out_size) *out_size = 0;
    if (out_type) *out_type = 0;
    const KeptValue v = lookup_setting(root, section, name);
    if (!v.found) return 0;
    if (out_size) *out_size = DWORD(v.data.size());
    if (out_type) *out_type = v.type;
    return 1;
}

DWORD count_setting_values(const char* section) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path(HKEY_CURRENT_USER, section).c_str(), 0, KEY_READ, &key) !=
        LONG(ERROR_SUCCESS))
        return 0;
    DWORD values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != LONG(ERROR_SUCCESS))
        values = 0;
    RegCloseKey(key);
    return values;
}

DWORD read_setting_dword(const char* section, const char* name) {
    DWORD v = 0;
    return read_four_bytes(section, name, &v) ? v : 0;
}

DWORD read_setting_dword_or(const char* section, const char* name, DWORD default_value) {
    DWORD v = 0;
    return read_four_bytes(section, name, &v) ? v : default_value;
}

std::string read_setting_text_or(const char* section, const char* name, const char* default_value) {
    char buffer[64] = {};
    DWORD size = 0;
    if (!read_setting(section, name, buffer, sizeof buffer - 1, &size)) return default_value;
    return std::string(buffer, strnlen(buffer, std::min<size_t>(size, sizeof buffer - 1)));
}

DWORD setting_data_size(DWORD type, const void* data, DWORD size) {
    if (size != 0) return size;
    if (type == REG_DWORD) return 4;
    if (type == REG_QWORD) return 8;
    if (!data) return 0;
    const char* p = static_cast<const char*>(data);
    if (type == REG_SZ) return DWORD(std::strlen(p) + 1);
    if (type == REG_MULTI_SZ) {
        size_t i = 0;
        while (!(p[i] == '\0' && p[i + 1] == '\0')) ++i;
        return DWORD(i + 2);
    }
    return 0;
}

int write_setting_raw(HKEY root, const char* section, const char* name, DWORD type, const void* data, DWORD size) {
    size = setting_data_size(type, data, size);
    if (size && !data) return 0;
    HKEY key = nullptr;
    if (RegCreateKeyExA(real_root(root), key_path(root, section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != LONG(ERROR_SUCCESS))
        return 0;
    LONG r = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    forget_kept_settings();
    return r == LONG(ERROR_SUCCESS) ? 1 : 0;
}

int write_setting(const char* section, const char* name, DWORD type, const void* data, DWORD size) {
    return write_setting_raw(HKEY_CURRENT_USER, section, name, type, data, size);
}

int write_setting_dword(const char* section, const char* name, DWORD value) {
    BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return write_setting(section, name, REG_DWORD, b, 4);
}

int store_setting_dword(const char* section, const char* name, DWORD value, DWORD default_value) {
    if (value == default_value && !query_setting(HKEY_CURRENT_USER, section, name, nullptr, nullptr)) return -1;
    return write_setting_dword(section, name, value);
}

int write_setting_if_changed_raw(HKEY root, const char* section, const char* name, DWORD type, const void* data,
                                 DWORD size, const void* default_data, DWORD default_size) {
    size = setting_data_size(type, data, size);
    default_size = setting_data_size(type, default_data, default_size);
    if (size == default_size && !query_setting(root, section, name, nullptr, nullptr) &&
        (size == 0 || (data && default_data && std::memcmp(data, default_data, size) == 0)))
        return -1;
    return write_setting_raw(root, section, name, type, data, size);
}

int write_setting_if_changed(const char* section, const char* name, DWORD type, const void* data, DWORD size,
                             const void* default_data, DWORD default_size) {
    return write_setting_if_changed_raw(HKEY_CURRENT_USER, section, name, type, data, size, default_data,
                                        default_size);
}

int delete_setting_raw(HKEY root, const char* section, const char* name) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExA(real_root(root), key_path(root, section).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (r == LONG(ERROR_FILE_NOT_FOUND)) return 1;
    if (r != LONG(ERROR_SUCCESS)) return 0;
    r = RegDeleteValueA(key, name);
    RegCloseKey(key);
    forget_kept_settings();
    return r == LONG(ERROR_SUCCESS) || r == LONG(ERROR_FILE_NOT_FOUND) ? 1 : 0;
}

int delete_setting(const char* section, const char* name) {
    return delete_setting_raw(HKEY_CURRENT_USER, section, name);
}

bool use_game_settings(const char* game_folder_name) {
    const std::string main = key_path(HKEY_CURRENT_USER, "main");
    const bool used = win::UseGameSettings(game_folder_name ? game_folder_name : "",
                                           {{main, "SafetyQuit"}, {main, "SafetyPause"}, {main, "ConnectNetwork"},
                                            {main, "AutoUpdate"}});
    forget_kept_settings();
    return used;
}
