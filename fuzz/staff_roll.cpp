// Fuzz target: a staff-roll file (the credits) from hostile bytes, loaded
// whole records and all (lines, pictures, gaps, start and length), then
// played on its own clock from its start to past its end. A roll that loads
// ends within what its records may take up (StaffLongestTime for its start
// and for its length: a minute a record, half an hour at most), and the
// lists only ever shrink while it plays.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/game_data_support.h"
#include "menus/staff_roll.h"

namespace {
win::DWORD g_clock = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzgame::SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    fuzzgame::WriteDataFile("roll", data, size);
    g_clock = 0;
    menus::CStaffRoll roll([] { return g_clock; });
    if (!roll.Load("roll")) return 0;
    const double bound = 2 * menus::StaffLongestTime(size / menus::kStaffRecordSize);
    if (!(roll.end_time <= bound)) __builtin_trap();
    size_t lines = roll.pending_lines.size() + roll.active_lines.size();
    size_t pictures = roll.pending_pictures.size() + roll.active_pictures.size();
    const double end = roll.end_time > 0 ? roll.end_time : 0;
    // The clock stays at the roll's start; fast motion's extra time moves it.
    for (int step = 0; step <= 16; ++step) {
        roll.extra_time = end * step / 15;
        roll.Draw(step % 2 == 0);
        const size_t now_lines = roll.pending_lines.size() + roll.active_lines.size();
        const size_t now_pictures = roll.pending_pictures.size() + roll.active_pictures.size();
        if (now_lines > lines || now_pictures > pictures) __builtin_trap();
        lines = now_lines;
        pictures = now_pictures;
    }
    if (!roll.Finished()) __builtin_trap();
    return 0;
}
