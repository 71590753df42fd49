// The motion sets of the actions: for a skill, the timing points, the unit
// motion to play and the presentation commands grouped in timed sections.
// They come from the value-tree data file "btMotion", read on first use into
// two maps: entries made for one unit model (a group taken from the skill id,
// then the model number) and entries for a skill id alone.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ronsel {
class packed_value_t;
}

namespace ronsel::battle {

struct motion_set_t {
    // The timing, when the entry has one: the time points in ascending order
    // (at least one) and the duration.
    bool has_timing = false;
    std::vector<double> times;
    double duration = 0.0;
    // The unit motion to play, lower-cased; "BASIC" when the entry names none.
    std::string motion = "BASIC";
    // Section key -> (time -> commands). A command is an array of the loaded
    // file whose first element is a non-zero integer; it stays valid while
    // the table is loaded.
    using commands_t = std::vector<const packed_value_t*>;
    std::map<int32_t, std::map<double, commands_t>> sections;
};

// Reads "btMotion" unless it is loaded already. A missing or undecodable file
// leaves both maps empty.
void load_motion_table();
// The motion set of skill `id` for the unit whose visual reports model number
// `model`: the entry made for that model when there is one, else the entry of
// the id alone, else null. Loads the table first when both maps are empty.
const motion_set_t* find_motion_set(int32_t model, int32_t id);
// Empties both maps and lets the file go; the next lookup reads it again.
void unload_motion_table();

}  // namespace ronsel::battle
