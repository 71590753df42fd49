// libFuzzer: the motion table "btMotion" from hostile bytes, read the way a
// battle reads it (the data file of the in-memory game folder, loaded on the
// first lookup); every id the file names is looked up, alone and for a model,
// and each found set's timing and commands are walked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "battle/data/motion_table.h"
#include "foundation/values/value_tree.h"
#include "fuzz/game_data_support.h"

namespace {

using namespace ronsel;

void Walk(const battle::motion_set_t* m) {
    if (!m) return;
    if (m->has_timing && m->times.empty()) __builtin_trap();
    for (size_t i = 1; i < m->times.size(); ++i)
        if (m->times[i] < m->times[i - 1]) __builtin_trap();
    for (const auto& [key, by_time] : m->sections)
        for (const auto& [time, commands] : by_time)
            for (const packed_value_t* c : commands) {
                if (!c) __builtin_trap();
                (void)c->at(0).as_int64();
            }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    fuzzgame::WriteDataFile("btMotion", data, size);
    battle::unload_motion_table();
    Walk(battle::find_motion_set(0, 0x1000001));
    const uint8_t* cursor = data;
    deserialize_status_t status = deserialize_status_t::ok;
    packed_value_t root = deserialize(cursor, data + size, false, &status);
    if (const auto* members = root.members()) {
        for (const auto& [key, value] : *members) {
            const int32_t id = int32_t(std::strtol(std::string(key.view()).c_str(), nullptr, 10));
            Walk(battle::find_motion_set(0, id));
            Walk(battle::find_motion_set(id, 0x1000001));
            Walk(battle::find_motion_set(id, id));
        }
    }
    battle::unload_motion_table();
    return 0;
}
