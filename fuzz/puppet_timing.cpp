// libFuzzer: the puppet timing file "btPuppet" from hostile bytes, read the
// way a battle reads it (the data file of the in-memory game folder, loaded
// on the first lookup), then every record it names looked up and its steps,
// timings and end rule walked.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/values/value_tree.h"
#include "fuzz/game_data_support.h"
#include "rlib/puppet_timing.h"

namespace {

using namespace ronsel;

void Walk(puppet::timing_record_t* r) {
    if (!r) __builtin_trap();
    for (const auto& [name, steps] : r->steps) {
        puppet::motion_summary_t summary;
        for (const puppet::step_t& s : steps) {
            if (!std::isnan(s.time)) summary.total += s.time;
            summary.interruptible_at_end = s.interruptible;
        }
        puppet::motion_timing_t timing;
        puppet::complete_timing(timing, summary);
    }
    for (const auto& [name, timing] : r->timings) (void)puppet::end_from_total(timing.end, timing.hits);
    for (const auto& [name, hm] : r->hm_entries) (void)hm.text.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    fuzzgame::WriteDataFile("btPuppet", data, size);
    puppet::reset_timing_table_for_tests();
    Walk(puppet::timing_record_for('S', puppet::string_t(std::string_view("none"))));
    // Every section letter and name of the file, as a puppet asks for it.
    const uint8_t* cursor = data;
    deserialize_status_t status = deserialize_status_t::ok;
    packed_value_t root = deserialize(cursor, data + size, false, &status);
    if (const auto* sections = root.members()) {
        for (const auto& [key, section] : *sections) {
            if (key.size() != 1) continue;
            if (const auto* names = section.members())
                for (const auto& [name, entry] : *names) Walk(puppet::timing_record_for(key.c_str()[0], name));
        }
    }
    for (const auto& [letter, r] : puppet::timing_kind_defaults()) (void)r.default_short;
    puppet::reset_timing_table_for_tests();
    return 0;
}
