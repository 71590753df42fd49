// The settings store: free functions that open a key, read, write or delete one
// named value and close the key again. What was read is kept until the store
// changes (any write through these functions or the registry calls, a reload
// of the settings file, another store installed), so a setting asked for
// every frame costs no store access while it stays the same. Keys live under
// Software\Quellmoor\orven4 (the product key) or Software\Quellmoor\Common (the
// maker-wide key, root SETTINGS_ROOT_COMMON); a section is a sub-key, compared
// without regard to case ("Main" is "main"). Results are int flags.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/types.h"

inline constexpr const char* settings_maker_name = "Quellmoor";
inline constexpr const char* settings_product_name = "orven4";
inline constexpr const char* settings_common_key_name = "Common";

// The maker-wide pseudo-root: HKEY_CURRENT_USER with "Common" for the product.
inline win::HKEY const SETTINGS_ROOT_COMMON = reinterpret_cast<win::HKEY>(intptr_t(-2));

// Reads up to max_size bytes (0 = a four-byte variable: at most 4 bytes). A value
// longer than the maximum is not read. 1 when read (*out_size = bytes read), else
// 0 (*out_size = 0) and the destination untouched.
int read_setting_raw(win::HKEY root, const char* section, const char* name, void* dest, win::DWORD max_size,
                     win::DWORD* out_size);
int read_setting(const char* section, const char* name, void* dest, win::DWORD max_size, win::DWORD* out_size);
// 1 when the value exists (size and type filled), else 0 (both 0).
int query_setting(win::HKEY root, const char* section, const char* name, win::DWORD* out_size,
                  win::DWORD* out_type);
// The number of values a section of the product's key holds (0 when it has none).
win::DWORD count_setting_values(const char* section);
// A stored value of at most four bytes fills the low-order bytes; anything else
// (missing, longer) reads as 0 or the default.
win::DWORD read_setting_dword(const char* section, const char* name);
win::DWORD read_setting_dword_or(const char* section, const char* name, win::DWORD default_value);
// A short text value (up to 63 bytes, read up to its first zero byte); the
// default when it is not stored (or longer). A stored empty text reads as "".
std::string read_setting_text_or(const char* section, const char* name, const char* default_value);

// Gives the game of the game folder `game_folder_name` (its name in the user
// folder, as its saves have it) settings of its own (win::UseGameSettings).
// What the settings file shared by all games holds comes along the first
// time, except the values that were about the last game that used it: the
// crash markers "SafetyQuit" and "SafetyPause" and the network answers
// "ConnectNetwork" and "AutoUpdate", which each game asks for itself.
// False for a name that is no plain folder name.
bool use_game_settings(const char* game_folder_name);

// size 0 = computed from the type (setting_data_size). 1 when written, else 0.
int write_setting_raw(win::HKEY root, const char* section, const char* name, win::DWORD type, const void* data,
                      win::DWORD size);
int write_setting(const char* section, const char* name, win::DWORD type, const void* data, win::DWORD size);
int write_setting_dword(const char* section, const char* name, win::DWORD value);
// -1 when nothing was written (the value equals the default and is not stored),
// else 1 or 0 as write_setting_dword.
int store_setting_dword(const char* section, const char* name, win::DWORD value, win::DWORD default_value);
int write_setting_if_changed_raw(win::HKEY root, const char* section, const char* name, win::DWORD type,
                                 const void* data, win::DWORD size, const void* default_data,
                                 win::DWORD default_size);
int write_setting_if_changed(const char* section, const char* name, win::DWORD type, const void* data,
                             win::DWORD size, const void* default_data, win::DWORD default_size);

// 1 when the value is gone afterwards (also when it or its key never existed).
int delete_setting_raw(win::HKEY root, const char* section, const char* name);
int delete_setting(const char* section, const char* name);

// The given size when not 0, else the size the type implies: REG_SZ text plus
// terminator, REG_DWORD 4, REG_QWORD 8, REG_MULTI_SZ up to and including the
// closing double terminator, other types 0.
win::DWORD setting_data_size(win::DWORD type, const void* data, win::DWORD size);
