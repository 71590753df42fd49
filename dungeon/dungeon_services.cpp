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
void DungeonFieldServices::ResetDungeonGlobals(bool clear_all) { dungeon::ResetDungeonGlobals(clear_all); }
bool DungeonFieldServices::WriteDungeonProgress(std::vector<uint8_t>& out) {
    return dungeon::WriteDungeonProgress(out);
}
const uint8_t* DungeonFieldServices::ReadDungeonProgress(const uint8_t* position, const uint8_t* end) {
    return dungeon::ReadDungeonProgress(position, end);
}

std::string DungeonFieldServices::DungeonFullName() {
    CDunMain* d = CurrentDungeon();
    return d ? d->fullName : std::string();
}

DungeonFieldServices& services() {
    static DungeonFieldServices s;
    return s;
}

}  // namespace dungeon
