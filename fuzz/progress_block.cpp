// libFuzzer: the game-data store's progress block from hostile bytes. A block
// that reads is written again and must read back to the same progress; one
// that does not read must leave the progress as it was.
#include <cstdint>
#include <vector>

#include "foundation/system/log.h"
#include "menus/game_data_store.h"
#include "platform/win32/debug.h"

namespace {

bool SameProgress(const menus::CGameDataStore& a, const menus::CGameDataStore& b) {
    return a.cleared_quests == b.cleared_quests && a.quest_params == b.quest_params &&
           a.award_feats == b.award_feats && __builtin_memcmp(a.quest_script, b.quest_script, sizeof a.quest_script) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        // A loaded dungeon-unit table: a read never goes to the files for it.
        menus::game_data_store().dun_units.resize(1);
        return true;
    }();
    (void)once;
    menus::CGameDataStore& store = menus::game_data_store();
    store.cleared_quests = {1};
    const menus::CGameDataStore before = store;
    const uint8_t* end = data + size;
    const uint8_t* after = store.ReadProgress(data, end);
    if (!after) {
        if (!SameProgress(store, before)) __builtin_trap();
        return 0;
    }
    if (after < data || after > end) __builtin_trap();
    if (store.quest_script[sizeof store.quest_script - 1] != 0) __builtin_trap();
    const menus::CGameDataStore read = store;
    std::vector<uint8_t> blob;
    store.WriteProgress(blob);
    if (store.ReadProgress(blob.data(), blob.data() + blob.size()) != blob.data() + blob.size()) __builtin_trap();
    if (!SameProgress(store, read)) __builtin_trap();
    return 0;
}
