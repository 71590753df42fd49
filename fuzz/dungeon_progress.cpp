// libFuzzer: the dungeon progress record from hostile bytes. A record that
// reads ends inside the input and, written again, reads back to the same
// state; one that does not read leaves the state as it was.
#include <cstdint>
#include <vector>

#include "dungeon/dungeon_progress.h"
#include "field/model.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"

namespace {

bool SameDungeonProgress(const dungeon::DungeonProgress& a, const dungeon::DungeonProgress& b) {
    if (a.movers.size() != b.movers.size()) return false;
    for (size_t i = 0; i < a.movers.size(); ++i)
        if (a.movers[i].number != b.movers[i].number || a.movers[i].x != b.movers[i].x ||
            a.movers[i].y != b.movers[i].y)
            return false;
    return a.boxFlags == b.boxFlags && a.doorFlags == b.doorFlags && a.savedX == b.savedX && a.savedY == b.savedY &&
           a.savedFacing == b.savedFacing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    dungeon::DungeonProgress& state = dungeon::Progress();
    state = dungeon::DungeonProgress{};
    state.boxFlags = {1};
    field::SetModelTimeScale(1.0);
    const dungeon::DungeonProgress before = state;
    const uint8_t* end = data + size;
    const uint8_t* after = dungeon::ReadDungeonProgress(data, end);
    if (!after) {
        if (!SameDungeonProgress(state, before)) __builtin_trap();
        return 0;
    }
    if (after < data || after > end) __builtin_trap();
    const dungeon::DungeonProgress read = state;
    std::vector<uint8_t> blob;
    dungeon::WriteDungeonProgress(blob);
    if (dungeon::ReadDungeonProgress(blob.data(), blob.data() + blob.size()) != blob.data() + blob.size())
        __builtin_trap();
    if (!SameDungeonProgress(state, read)) __builtin_trap();
    return 0;
}
