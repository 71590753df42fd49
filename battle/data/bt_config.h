// The battle configuration: the data file "btConfig", an array of values
// addressed by position (the configuration id), loaded once into typed
// entries. Reals keep float32 when a float32 holds them exactly and float64
// otherwise, so 0.95 reads back as 0.95 in either width.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ronsel {

// nil (unknown type), bool, int32, uint32, float32, float64.
using bt_config_entry_t = std::variant<std::monostate, bool, int32_t, uint32_t, float, double>;

// The ids that must hold the integer 0, checker 0 to 7.
inline constexpr int32_t kBtConfigCheckers[8] = {6, 25, 32, 38, 50, 55, 57, 68};

// Loads and checks the file when no entries are held.
void ensure_bt_config();
int32_t bt_config_int(int32_t id, int32_t fallback);
float bt_config_float(int32_t id, float fallback);
double bt_config_real(int32_t id, double fallback);
// Drops the entries; the next getter loads the file again.
void unload_bt_config();

// The loaded entries (after ensure_bt_config), for tests and tools.
const std::vector<bt_config_entry_t>& bt_config_entries();
// An entry as the log prints it.
std::string print_bt_config_entry(const bt_config_entry_t& entry);

}  // namespace ronsel
