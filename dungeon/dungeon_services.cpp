/*
 * Answers the field's calls by passing them to the dungeon's free functions and to the current
 * dungeon. The object holds no state of its own. Without a running dungeon, queries give an empty
 * name, false or 0, and writes of results or parameters are dropped.
 */
#include "dungeon/dungeon_services.h"

#include "dungeon/dungeon_main.h"
#include "dungeon/dungeon_progress.h"

namespace dungeon {

// A reset of the game state restarts the scenario engine: the dungeon goes,
// with its units, and the global progress starts over.
void DungeonFieldServices::ResetDungeonState() {
    ReleaseDungeon();
    DeleteAllUnits();
    dungeon::ResetDungeonGlobals(true);
}
// The namespace prefix is needed: inside the class the bare name finds this member, which would
// then call itself without end.
void DungeonFieldServices::ResetDungeonGlobals(bool clear_all) { dungeon::ResetDungeonGlobals(clear_all); }
bool DungeonFieldServices::WriteDungeonProgress(std::vector<uint8_t>& out) {
    return dungeon::WriteDungeonProgress(out);
}
const uint8_t* DungeonFieldServices::ReadDungeonProgress(const uint8_t* position, const uint8_t* end) {
    return dungeon::ReadDungeonProgress(position, end);
}
const uint8_t* DungeonFieldServices::CheckDungeonProgress(const uint8_t* position, const uint8_t* end) {
    return dungeon::CheckDungeonProgress(position, end);
}

std::string DungeonFieldServices::DungeonFullName() {
    CDunMain* d = CurrentDungeon();
    return d ? d->fullName : std::string();
}

bool DungeonFieldServices::DungeonRunning() { return CurrentDungeon() != nullptr; }
void DungeonFieldServices::SetDungeonResult(int32_t value) {
    if (CDunMain* d = CurrentDungeon()) d->result = value;
}
// An index outside 0 to kDungeonParams - 1 is ignored here and reads as 0 in DungeonParam.
void DungeonFieldServices::SetDungeonParam(int index, int32_t value) {
    if (CDunMain* d = CurrentDungeon(); d && index >= 0 && index < kDungeonParams) d->params[index] = value;
}
int32_t DungeonFieldServices::DungeonParam(int index) {
    const CDunMain* d = CurrentDungeon();
    return d && index >= 0 && index < kDungeonParams ? d->params[index] : 0;
}

DungeonFieldServices& services() {
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static DungeonFieldServices s;
    return s;
}

}  // namespace dungeon
