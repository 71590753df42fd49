// Key configuration: the extra keyboard key and pad button bound to an input
// action. The keyboard table is stored as "KeyCustom" in section "custom"
// (12 little-endian u32 key codes); the pad table is built in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr int kKeyActionCount = 12;
inline constexpr int kPadActionCount = 24;

// The key code (DIK_*, below 256) of the action, 0 = no key. Actions outside
// 0..11 have no key.
uint32_t get_key_of_action(int action);
// The pad button (below 128) of the action, -1 = none. Actions outside 0..23
// have none.
int32_t get_pad_button_of_action(int action);

namespace foundation::key_config_detail {

// Reads the stored value into dest (at most max_size bytes; a longer value is
// not read): true with *size set, else false.
using Reader = std::function<bool(void* dest, uint32_t max_size, uint32_t* size)>;
// nullptr = the settings store.
void set_reader(Reader reader);
// Not loaded again, cache cleared.
void reset();
// Decodes a stored value of at most 48 bytes into the 12 entries; codes of 256
// or more become 0 (no key). false for a longer value.
bool decode_key_table(const void* data, size_t size, uint32_t table[kKeyActionCount]);

}  // namespace foundation::key_config_detail
