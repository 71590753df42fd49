// The battle text table: the data file "btText", texts numbered by group and
// number, loaded on the first lookup and kept until the battle tables are
// released. Lookups hand out references to shared strings; anything not
// found is the one process-wide empty text.
#pragma once
#include <cstdint>
#include <mutex>

#include "foundation/values/shared_string.h"

namespace ronsel {

const basic_string_t<char>& find_bt_text(int32_t group, int32_t number);
const basic_string_t<char>& find_bt_text_item(int32_t group, int32_t number, unsigned index);
// Loads the table when it needs loading (the lookups call it).
void load_bt_text();
// Empties the table; the next lookup loads it again. Main thread only.
void unload_bt_text();

// Held while the text table loads: the file layer's text table lock.
std::recursive_mutex& text_table_lock();

}  // namespace ronsel
