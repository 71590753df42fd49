// libFuzzer: dungeon map texts from hostile bytes. A map is read to its end
// or refused; what it gives stays within the ranges the reader promises,
// and a floor that reads can be selected, gridded and planned in tiles
// without reading outside the grid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_field.h"
#include "dungeon/dungeon_map.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "platform/win32/debug.h"

namespace {

// Stands in for the game's name tables. Unknown names give -1, which lets the input reach both
// outcomes of a lookup. DoorA's number matches the first four bytes of the preset record installed
// below, C9 00 00 20 in little-endian order, while BoxA's has no record there.
dungeon::DungeonMapNames FuzzNames() {
    dungeon::DungeonMapNames n;
    n.preset = [](std::string_view s) -> int32_t { return s == "DoorA" ? 0x200000C9 : s == "BoxA" ? 0x2000012D : -1; };
    n.unit = [](std::string_view s) -> int32_t { return s == "Slime" ? 150 : -1; };
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs this setup on the first input only; later inputs reuse the
    // installed table.
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        // A preset table of one record: the reader never goes to the files for it.
        uint8_t record[dungeon::kDungeonEditRecordSize] = {0xC9, 0, 0, 0x20, 'D', 'o', 'o', 'r', 'A'};
        record[36] = 2, record[40] = 3, record[56] = 1;
        dungeon::SetDungeonEditTable(record, sizeof record);
        return true;
    }();
    (void)once;
    using namespace dungeon;
    DungeonMap map;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!ParseDungeonMap(text, "fuzz", FuzzNames(), &map)) {
        // A refused text must not leave a half-read map behind.
        if (!map.floors.empty() || !map.units.empty()) std::abort();
        return 0;
    }
    // Takes the first cell value of 0 or more, in floor order, as the entry to select; it stays -1
    // if no floor has one.
    int32_t entry = -1;
    for (const auto& [name, f] : map.floors) {
        if (f.width < 0 || f.height < 1 || f.width > kMaxFloorSide || f.height > kMaxFloorSide) std::abort();
        // The cells are one flat array, so a floor 3 wide and 2 high must hold exactly 6. A width
        // of 0 is allowed and means no cells.
        if (f.cells.size() != size_t(f.width) * size_t(f.height)) std::abort();
        for (const DungeonCell& c : f.cells) {
            if (c.value < -1 || c.value > 99 || c.kind < 1 || c.kind > 9) std::abort();
            if (entry < 0 && c.value >= 0) entry = c.value;
        }
    }
    for (const DungeonUnitRecord& r : map.units) {
        if (r.key < 0 || r.key > 99 || r.facing < 0 || r.facing > 7) std::abort();
        // As -1 is the answer for an unknown name, no unit that was kept may have it as its type.
        if (r.paramCount < 0 || r.paramCount > kUnitParamSlots || r.type == -1) std::abort();
    }
    if (map.settings.groups.size() != map.settings.weights.size()) std::abort();
    if (entry < 0) return 0;
    SelectedFloor selected;
    if (!SelectDungeonFloor(map, entry, &selected)) return 0;
    if (selected.units.size() > kMaxMapUnits) std::abort();
    DungeonCellGrid grid;
    if (!grid.Init(selected.floor->width, selected.floor->height, selected.cells)) return 0;
    // Checked against the grid built from the same selection, since a unit's position comes from
    // the text.
    for (const MapUnitSpec& u : selected.units)
        if (!grid.Inside(u.x, u.y)) std::abort();
    TileSet set = MakeTileSet("t", [](const std::string& n) { return n.back() == 'a'; }, "5 1 2\n3 0\n99 1\n");
    xorshift128_t random(1, 2, 3, 4);
    const auto plan = PlanFloorTiles(grid, set, &set, [&](int32_t x, int32_t y) { return grid.IsCellWalkable(x, y); },
                                     random);
    // The plan may reach past the floor by a fixed margin: a 10 by 10 grid allows at most 24 * 20
    // = 480 entries.
    if (plan.size() > size_t(grid.width() + 14) * size_t(grid.height() + 10)) std::abort();
    // The picture has 36 entries for each cell. It is built only up to 4096 cells, such as 64 by
    // 64, which limits it to 147456 entries per input.
    if (size_t(grid.width()) * size_t(grid.height()) <= 4096 &&
        grid.MiniMapPixels(kMiniMapCellPixels).size() != size_t(grid.width()) * grid.height() * 36)
        std::abort();
    return 0;
}
