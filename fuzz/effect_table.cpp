// libFuzzer: the battle effect table "btEffect" from hostile bytes, read the
// way a battle reads it (the data file of the in-memory game folder, loaded
// on the first lookup); every entry the file names is looked up and each
// command's parameter object read through the parameter readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/presentation/effect_cmd/effect_commands.h"
#include "foundation/values/value_tree.h"
#include "fuzz/game_data_support.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;

void Walk(const effect::command_entry* entry) {
    if (!entry) return;
    effect::command_context_t c;
    for (const effect::effect_command_t* command : *entry) {
        if (!command) __builtin_trap();
        c.params = command->params;
        (void)c.read_angle(0.0f);
        (void)c.read_area(0);
        (void)c.read_blue();
        (void)c.read_box();
        (void)c.read_color(-1);
        (void)c.read_colorex(0xFFFFFFFFu);
        (void)c.read_sound();
        (void)c.read_time(0.0);
        (void)c.read_to_no(0);
        (void)c.read_value(0);
        (void)c.read_value_float(0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    fuzzgame::WriteDataFile("btEffect", data, size);
    effect::reset_effect_table();
    Walk(effect::find_entry(1));
    const uint8_t* cursor = data;
    deserialize_status_t status = deserialize_status_t::ok;
    packed_value_t root = deserialize(cursor, data + size, false, &status);
    if (const auto* lines = root.elements()) {
        for (const packed_value_t& line : *lines) {
            auto id = line.at(0).as_int32();
            if (id.second) Walk(effect::find_entry(id.first));
        }
    }
    effect::reset_effect_table();
    return 0;
}
