/*
 * Implements the Win32 registry calls on top of a replaceable Registry backend. Each call that
 * takes a key and does more than close it first runs Resolve, which turns the handle and optional
 * subkey into one normalized path, and then hands that path to the backend. Handles are heap
 * objects holding a path and an access mask, so they keep no link to the stored key itself.
 * Failures travel back as Win32 error codes, with the backend's own codes passed on unchanged.
 */
#include "platform/win32/registry.h"

#include <atomic>
#include <cstring>

#include "platform/win32/backend_switch.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/results.h"

namespace win {
namespace backend {
namespace {
BackendSwitch<Registry, real_registry> g_registry;
}
Registry& registry() { return g_registry.get(); }
void set_registry(Registry* r) { g_registry.set(r); }
// Callers on different threads get different numbers, starting at 1. Relaxed order is enough
// because the counter publishes no other data.
uint64_t NewRegistryRevision() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace backend

namespace {

constexpr uint32_t kKeyMagic = 0x4B455931;  // "KEY1"

// What an HKEY from RegOpenKeyExA / RegCreateKeyExA points at.
struct KeyObject {
    uint32_t magic = kKeyMagic;
    std::string path;  // normal form, below HKEY_CURRENT_USER
    // The mask exactly as the caller requested it; RegSetValueExA and RegDeleteValueA test it on
    // each write.
    REGSAM sam = 0;
};

bool IsPredefined(HKEY k) {
    auto v = reinterpret_cast<uintptr_t>(k);
    return v >= 0x80000000u && v <= 0x80000006u;
}

// The full path of key + sub_key; false for roots other than HKEY_CURRENT_USER.
LONG Resolve(HKEY key, LPCSTR sub_key, std::string* path, REGSAM* sam = nullptr) {
    // For HKEY_CURRENT_USER this stays empty, since stored paths are relative to that root.
    std::string base;
    if (key == HKEY_CURRENT_USER) {
        if (sam) *sam = KEY_ALL_ACCESS;
    } else if (IsPredefined(key)) {
        return LONG(ERROR_FILE_NOT_FOUND);  // the store holds the user's settings only
    } else {
        auto* k = reinterpret_cast<KeyObject*>(key);
        // Null must be ruled out before magic is read. Predefined keys never get here, as they are
        // constants and not pointers.
        if (!k || k->magic != kKeyMagic) return LONG(ERROR_INVALID_HANDLE);
        base = k->path;
        if (sam) *sam = k->sam;
    }
    std::string joined = base;
    // A null or empty sub_key means the key itself. Under the root, "Software" becomes "\Software"
    // here, and NormalizePath then brings the joined text to the form the store uses.
    if (sub_key && *sub_key) joined += std::string("\\") + sub_key;
    *path = registry::NormalizePath(joined);
    return LONG(ERROR_SUCCESS);
}

// The caller owns the new object until RegCloseKey deletes it. Both callers make it as their last
// step, so no error return can leak one.
HKEY MakeHandle(const std::string& path, REGSAM sam) {
    auto* k = new KeyObject;
    k->path = path;
    k->sam = sam;
    return reinterpret_cast<HKEY>(k);
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM sam, void*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return LONG(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::string path;
    if (LONG r = Resolve(key, sub_key, &path); r != LONG(ERROR_SUCCESS)) return r;
    // An empty path is the root itself, which can be opened but not created.
    if (path.empty()) return LONG(ERROR_ACCESS_DENIED);
    if (!registry::IsStorableKeyPath(path)) return LONG(ERROR_INVALID_PARAMETER);
    bool created = false;
    if (LONG r = backend::registry().CreateKey(path, &created); r != LONG(ERROR_SUCCESS)) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = MakeHandle(path, sam);
    return LONG(ERROR_SUCCESS);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM sam, HKEY* result) {
    if (!result) return LONG(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    std::string path;
    if (LONG r = Resolve(key, sub_key, &path); r != LONG(ERROR_SUCCESS)) return r;
    if (!backend::registry().KeyExists(path)) return LONG(ERROR_FILE_NOT_FOUND);
    *result = MakeHandle(path, sam);
    return LONG(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return LONG(ERROR_INVALID_PARAMETER);
    std::string path;
    if (LONG r = Resolve(key, nullptr, &path); r != LONG(ERROR_SUCCESS)) return r;
    DWORD t = 0;
    std::string bytes;
    if (LONG r = backend::registry().GetValue(path, name ? name : "", &t, &bytes); r != LONG(ERROR_SUCCESS))
        return r;
    if (type) *type = t;
    if (!size) return LONG(ERROR_SUCCESS);
    DWORD stored = DWORD(bytes.size());
    if (data) {
        // A short buffer gets no partial data, only the needed size: a 12-byte value with *size 8
        // returns ERROR_MORE_DATA and sets *size to 12. With data null the same size comes back
        // with ERROR_SUCCESS, so callers can ask first and allocate after.
        if (*size < stored) {
            *size = stored;
            return LONG(ERROR_MORE_DATA);
        }
        if (stored) std::memcpy(data, bytes.data(), stored);
    }
    *size = stored;
    return LONG(ERROR_SUCCESS);
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return LONG(ERROR_INVALID_PARAMETER);
    std::string path;
    REGSAM sam = 0;
    if (LONG r = Resolve(key, nullptr, &path, &sam); r != LONG(ERROR_SUCCESS)) return r;
    // The root passes because Resolve reports KEY_ALL_ACCESS for it; an opened key passes only if
    // KEY_SET_VALUE was in its requested mask.
    if (!(sam & KEY_SET_VALUE)) return LONG(ERROR_ACCESS_DENIED);
    std::string n = name ? name : "";
    // A null or empty name selects the key's unnamed value, so the name check is skipped for it.
    if (!n.empty() && !registry::IsStorableValueName(n)) return LONG(ERROR_INVALID_PARAMETER);
    return backend::registry().SetValue(path, n, type,
                                        std::string_view(reinterpret_cast<const char*>(data), data ? size : 0));
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    std::string path;
    REGSAM sam = 0;
    if (LONG r = Resolve(key, nullptr, &path, &sam); r != LONG(ERROR_SUCCESS)) return r;
    if (!(sam & KEY_SET_VALUE)) return LONG(ERROR_ACCESS_DENIED);
    return backend::registry().DeleteValue(path, name ? name : "");
}

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
    // Resolve would read null as the key itself, and the delete would then hit the path of key.
    if (!sub_key) return LONG(ERROR_INVALID_PARAMETER);
    std::string path;
    if (LONG r = Resolve(key, sub_key, &path); r != LONG(ERROR_SUCCESS)) return r;
    return backend::registry().DeleteKey(path);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, DWORD* class_size, DWORD*, DWORD* sub_keys,
                      DWORD* max_sub_key_size, DWORD* max_class_size, DWORD* values, DWORD* max_value_name_size,
                      DWORD* max_value_size, DWORD* security_descriptor_size, FILETIME* last_write_time) {
    std::string path;
    if (LONG r = Resolve(key, nullptr, &path); r != LONG(ERROR_SUCCESS)) return r;
    DWORD count = 0;
    if (LONG r = backend::registry().CountValues(path, &count); r != LONG(ERROR_SUCCESS)) return r;
    // Must run before the loop below, which zeroes *class_size; after it this test would always
    // fail and the buffer would stay unterminated.
    if (key_class && class_size && *class_size) key_class[0] = '\0';
    for (DWORD* zero : {class_size, sub_keys, max_sub_key_size, max_class_size, max_value_name_size, max_value_size,
                        security_descriptor_size})
        if (zero) *zero = 0;
    if (last_write_time) *last_write_time = FILETIME{};
    if (values) *values = count;
    return LONG(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
    // Predefined keys own no KeyObject, so there is nothing to free and they stay usable after
    // closing.
    if (IsPredefined(key)) return LONG(ERROR_SUCCESS);
    auto* k = reinterpret_cast<KeyObject*>(key);
    if (!k || k->magic != kKeyMagic) return LONG(ERROR_INVALID_HANDLE);
    k->magic = 0;
    delete k;
    return LONG(ERROR_SUCCESS);
}

bool UseGameSettings(std::string_view game, const std::vector<RegistryValueName>& left_behind) {
    // The dot names are refused whole because the character test below lets dots through:
    // "my-game_1.0" passes, "my game" fails at the space. On false the backend has not been
    // touched.
    if (game.size() > 64 || game == "." || game == "..") return false;
    for (char c : game)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    backend::registry().UseGameFolder(std::string(game), left_behind);
    return true;
}

}  // namespace win
