// The settings store with the shape of the registry: keys under
// HKEY_CURRENT_USER, named values of a type, read back as the stored bytes.
// Key paths and value names are CP932 and compare without regard to ASCII case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace win {

using REGSAM = DWORD;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));

// Results are Win32 error codes (ERROR_SUCCESS on success).
LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options, REGSAM sam,
                     void* security, HKEY* result, DWORD* disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, HKEY* result);
// data null: only *size (and *type) are filled. A buffer smaller than the value
// gives ERROR_MORE_DATA with *size set to the stored size and the buffer untouched.
LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Fails with ERROR_ACCESS_DENIED while the key has sub-keys.
LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key);
// What a key holds: only the number of its values is counted (*values); the
// other answers given are 0. ERROR_FILE_NOT_FOUND for a key that is gone.
LONG RegQueryInfoKeyA(HKEY key, LPSTR key_class, DWORD* class_size, DWORD* reserved, DWORD* sub_keys,
                      DWORD* max_sub_key_size, DWORD* max_class_size, DWORD* values, DWORD* max_value_name_size,
                      DWORD* max_value_size, DWORD* security_descriptor_size, FILETIME* last_write_time);
LONG RegCloseKey(HKEY key);

// A value named by its key path and name ("Software\Quellmoor\orven4\main", "SafetyQuit").
using RegistryValueName = std::pair<std::string, std::string>;

// Gives one game settings of its own, as each program on Windows has its own
// key: the store becomes the file "registry.reg" in the game's folder `game`
// of the user's data folder ($XDG_DATA_HOME/Quellmoor/orven4/<game>, where
// its saves are). While that file does not exist yet, the game starts from a
// copy of the settings file all games shared before
// ($XDG_CONFIG_HOME/Quellmoor/registry.reg), without the values in
// `left_behind`, which belonged to whichever game ran last; the shared file
// is left as it is. An empty `game` goes back to the shared file. False (and
// nothing changes) for a name that is no plain folder name: 1 to 64 of
// A-Z a-z 0-9 . _ -, not "." or "..".
bool UseGameSettings(std::string_view game, const std::vector<RegistryValueName>& left_behind);

namespace backend {

// What the functions above work on. Paths are full key paths below
// HKEY_CURRENT_USER in normal form ("Software\Quellmoor\orven4\main": no
// leading, trailing or doubled '\'); names and paths are CP932.
struct Registry {
    virtual ~Registry() = default;
    virtual bool KeyExists(std::string_view path) = 0;
    // Creates the key and every missing key above it. *created tells whether it was new.
    virtual LONG CreateKey(std::string_view path, bool* created) = 0;
    virtual LONG GetValue(std::string_view path, std::string_view name, DWORD* type, std::string* data) = 0;
    virtual LONG SetValue(std::string_view path, std::string_view name, DWORD type, std::string_view data) = 0;
    virtual LONG DeleteValue(std::string_view path, std::string_view name) = 0;
    virtual LONG DeleteKey(std::string_view path) = 0;
    // The number of values of the key; ERROR_FILE_NOT_FOUND when it does not exist.
    virtual LONG CountValues(std::string_view path, DWORD* count) = 0;
    // A number that changes whenever what the store holds may have changed
    // (a write, a reload, another file); readers may keep what they read
    // while it stays the same. 0: the store keeps no such number, and
    // nothing read from it may be kept.
    virtual uint64_t Revision() { return 0; }
    // UseGameSettings, the name checked; a store kept in memory has one set
    // of settings and ignores it.
    virtual void UseGameFolder(const std::string& game, const std::vector<RegistryValueName>& left_behind) {}
};

// A revision number no store has given before (never 0).
uint64_t NewRegistryRevision();

Registry& registry();
void set_registry(Registry* r);  // nullptr restores the settings file
Registry& real_registry();

}  // namespace backend
}  // namespace win
