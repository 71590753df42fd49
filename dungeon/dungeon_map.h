// Dungeon map files: CP932 INI text with a "map" section that draws the floor
// as rows of two-byte symbols, a "unit" section that puts map units on
// numbered cells and a "data" section with the floor's models, name,
// encounter settings and random seeds. The text is read from memory (never
// copied to a file first), checked whole, and every fault ends the read with
// one log line; a map that reads is handed to the floor (cell grid and field)
// and the unit factory by SetupDungeonFloor.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dungeon {

// Cell kinds.
enum : int32_t {
    kCellOpen = 1,      // open, without a floor model
    kCellWall = 2,      // walls are built along its border
    kCellFloor = 4,
    kCellSlippery = 5,
    kCellForceNorth = 6,  // 6..9: forced-move floor toward north, south, west, east
    kCellForceSouth = 7,
    kCellForceWest = 8,
    kCellForceEast = 9,
};
// Cell flags.
inline constexpr int32_t kCellWalkable = 1;
inline constexpr int32_t kCellSecondSet = 2;

struct DungeonCell {
    int32_t kind = kCellWall;
    int32_t flags = 0;
    int32_t value = -1;  // the two-digit number 0..99, else -1
};

struct DungeonFloor {
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<DungeonCell> cells;  // index y * width + x
};

inline constexpr int kUnitParamSlots = 6;
struct DungeonUnitRecord {
    int32_t key = 0;       // the numbered cells it stands on, 0..99
    int32_t type = -1;     // definition id, -1 until set
    int32_t facing = 4;    // 0..7, south by default
    int32_t params[kUnitParamSlots] = {0, 0, 0, 0, 0, 0};  // 0 the unit number, 1..4 event parameters
    int32_t paramCount = 0;
    int32_t kindOverride = 0;  // 0: none
    int32_t flagsOverride = 0;
};

struct DungeonFloorSettings {
    std::string modelName, modelName2, environmentName, fullName;
    int32_t encounterMin = 0, encounterMax = 0;
    std::vector<int32_t> groups, weights;
    int32_t totalWeight = 0;
    uint32_t seeds[4] = {0, 0, 0, 0};
    bool resetEnable = false;
};

struct DungeonMap {
    std::map<std::string, DungeonFloor> floors;  // by name
    std::vector<DungeonUnitRecord> units;        // in file order
    DungeonFloorSettings settings;
};

// The largest floor a map may draw, per side, and the most map units a floor
// may make (records times numbered cells): a map past either is refused.
inline constexpr int32_t kMaxFloorSide = 512;
inline constexpr size_t kMaxMapUnits = 4096;
// The largest map file read.
inline constexpr uint32_t kMaxMapFileBytes = 4u << 20;

// What the parser looks names up in: preset names of the "dunEdit" table and
// names of the dungeon-unit table; each gives a definition id or -1.
struct DungeonMapNames {
    std::function<int32_t(std::string_view)> preset;
    std::function<int32_t(std::string_view)> unit;
};
// The loaded tables.
DungeonMapNames LoadedDungeonMapNames();

// Reads map text into `out` (emptied first). `where` names the file in the
// log lines. False (logged) when the map is refused; `out` is then empty.
bool ParseDungeonMap(std::string_view text, const char* where, const DungeonMapNames& names, DungeonMap* out);

// A symbol of the map table at the start of `s` (two bytes): its kind and
// flags; false when it is none. The full-width space counts only in rows.
bool MapSymbol(std::string_view s, bool in_row, int32_t* kind, int32_t* flags);

// The leading decimal integer of a text (sign and digits after blanks; 0
// when there is none), held to the int32 range.
int32_t DecimalPrefix(std::string_view s);

// ---- the "dunEdit" table: presets of map units.
struct DungeonEditPreset {
    int32_t id = 0;
    std::string name;
    int32_t width = 1, depth = 1;
    bool passing = false, pushable = false, diagonalPush = false, visible = true, miniMap = false;
};
inline constexpr size_t kDungeonEditRecordSize = 64;
// Loads "dunEdit" (path key 10) when the table is empty. False (logged
// "error: DEFDATA size error." for a size that is no multiple of 64) when it
// cannot be loaded.
bool LoadDungeonEditTable();
// Fills the table from bytes (for LoadDungeonEditTable and tests).
bool SetDungeonEditTable(const uint8_t* bytes, size_t size);
// The definition id of the first preset of that name (byte for byte), or -1.
int32_t FindDungeonEdit(std::string_view name);
const DungeonEditPreset* FindDungeonEditById(int32_t id);

// ---- selecting a floor.

// One map unit to create, as SetupDungeonFloor hands it to the unit factory.
struct MapUnitSpec {
    int32_t definitionId = 0;
    int32_t x = 0, y = 0, facing = 4;
    int32_t width = 1, depth = 1;
    bool passing = false, pushable = false, diagonalPush = false, visible = true, miniMap = false;
    int32_t number = 0;
    int32_t eventParams[4] = {0, 0, 0, 0};
};

// What a selected floor becomes: the cell list (unit overrides applied) and
// the units to make.
struct SelectedFloor {
    const DungeonFloor* floor = nullptr;
    std::vector<DungeonCell> cells;
    std::vector<MapUnitSpec> units;
};
// The first floor in name order holding a cell numbered `entry`, with its
// cells and units. False (logged "error: 階層が見つかりませんでした。", or
// too many units) when there is none.
bool SelectDungeonFloor(const DungeonMap& map, int32_t entry, SelectedFloor* out);

// What SetupDungeonFloor hands the floor to; the dungeon mode installs it.
class DungeonFloorSink {
public:
    virtual ~DungeonFloorSink() = default;
    // Creates the field and its cell grid; false when it cannot.
    virtual bool CreateFieldAndGrid(const DungeonFloorSettings& settings, int32_t width, int32_t height,
                                    const std::vector<DungeonCell>& cells) = 0;
    // The floor settings for the dungeon: full name, encounter range (already
    // ordered; both 0 leaves encounters off), groups and weights, reset enable.
    virtual void ApplyFloorSettings(const DungeonFloorSettings& settings) = 0;
    // Deletes every unit, then makes the map's units.
    virtual void CreateMapUnits(const std::vector<MapUnitSpec>& units) = 0;
};

// Selects the floor of `entry` and hands it to the sink (logged failures:
// "階層が見つかりませんでした。", "マップのロードに失敗しました。").
bool SetupDungeonFloor(const DungeonMap& map, int32_t entry, DungeonFloorSink& sink);

// Loads the map file of path key 10 named `name` (a bare name; "data\%s",
// ".dat"), parses it from memory and sets up the floor of `entry`.
bool LoadDungeonMap(const char* name, int32_t entry, DungeonFloorSink& sink, DungeonMap* keep = nullptr);

}  // namespace dungeon
