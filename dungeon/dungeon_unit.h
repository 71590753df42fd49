// Dungeon units: every figure on a dungeon floor (the player, doors, boxes,
// exits, pushable blocks, characters) is a field unit placed on the cell
// grid, with an anchor cell and a footprint, a stand-or-run motion choice,
// and the rules that create units from the map, from the script and as the
// player, place them on numbered cells and step them cell by cell.
#pragma once
#include <cstdint>
#include <vector>

#include "dungeon/dungeon_map.h"
#include "field/base_unit.h"

namespace dungeon {

// Definition ids of map objects: 0x20 in the top byte, the object number below.
inline constexpr uint32_t kMapObjectTag = 0x20000000u;
inline constexpr int32_t MapObjectId(int32_t n) { return int32_t(kMapObjectTag | uint32_t(n)); }
// The object number of a map object's id, or -1 for any other id.
int32_t MapObjectNumber(uint32_t definition_id);
bool IsExit(uint32_t definition_id);           // objects 101..200
bool IsArrivalMarker(uint32_t definition_id);  // objects 101..110
bool IsPitExit(uint32_t definition_id);        // objects 121..130
bool IsLiftExit(uint32_t definition_id);       // object 117
bool IsDoor(uint32_t definition_id);           // objects 201..300
bool IsBox(uint32_t definition_id);            // objects 301..400
bool IsMonster(uint32_t definition_id);        // top byte 0, 100..999

// World position of a cell: (5x, 0, -5y).
inline constexpr float kCellSize = 5.0f;
D3DXVECTOR3 CellPosition(int32_t x, int32_t y);

class CDunUnit : public field::CBaseUnit {
public:
    explicit CDunUnit(uint32_t definition_id);
    ~CDunUnit() override = default;

    // The stand-or-run choice: "STAND"/"RUN" (null or empty: "STAND"), with
    // the view direction for flat models unless their direction mode is 2.
    void SetMotion(const char* name) override;
    void Update(double elapsed) override;

    // Puts the unit on the cell at once (previous cell = cell).
    void PlaceAt(int32_t x, int32_t y);
    // Steps one cell in `direction` (0..7) at walk speed times `factor`,
    // queued behind earlier moves.
    void StepUnit(int direction, double factor);
    // The time StepUnit takes for that direction and factor.
    double StepTime(int direction, double factor) const;
    // Sprite depth and sizes after the model is loaded.
    void PrepareUnitModel();
    // Loads the model (layer 1000) and, on success, stands and prepares it.
    bool LoadUnitModel();

    // The id it was made with (its definition record may be missing).
    uint32_t definitionId = 0;
    int32_t previousX = 0, previousY = 0;
    int32_t x = 0, y = 0;
    int32_t footprintWidth = 1, footprintDepth = 1;
    uint8_t passing = 0;
    uint8_t onMiniMap = 0;
    uint8_t pushable = 0;
    uint8_t diagonalPush = 0;
    uint8_t moved = 0;
    uint8_t sliding = 0;
    // The four event parameters handed to the script when the unit is touched.
    int32_t eventParams[4] = {0, 0, 0, 0};
};

// The dungeon unit behind a unit of the list, or null.
CDunUnit* AsDunUnit(field::CBaseUnit* unit);
// Every dungeon unit of the unit list, in list order.
std::vector<CDunUnit*> DungeonUnits();
// Deletes every unit of the unit list.
void DeleteAllUnits();

// The field clock the units' periodic work reads (accumulated time, last
// frame time); the dungeon field advances it.
struct FieldClock {
    double time = 0;
    double frame = 0;
};
FieldClock& DungeonFieldClock();
// The element whose sparkles a unit of that definition shows (1360 -> 2,
// 1370 -> 6, 1380 -> 3, 1390 -> 1, 1391 -> 4), else 0.
int32_t ElementOfUnit(uint32_t definition_id);

// Whether a unit's footprint covers cell (a, b).
bool UnitCoversCell(const CDunUnit& unit, int32_t a, int32_t b);
// False under a unit that lets nothing pass (the player too) and outside the
// grid; else the cell's walkable bit.
bool IsCellPassable(int32_t x, int32_t y);

// How many cells of the current grid carry `number`.
int CountNumberedCells(int32_t number);
// Puts the unit on the k-th cell numbered `number` (row by row); an arrival
// marker standing there sends it one cell further in the marker's facing.
// False when there are fewer such cells.
bool PlaceOnNumberedCell(CDunUnit& unit, int32_t number, int k, int facing);

// A map unit of SetupDungeonFloor (its model is loaded later).
CDunUnit* CreateMapUnit(const MapUnitSpec& spec);
// Loads the model of every dungeon unit that has none (the map's units after
// the floor build); units whose model fails stay without one.
void LoadMapUnitModels();

// What DUN_SetUnit asks for.
struct ScriptUnitSpec {
    int32_t definitionId = 0;
    int32_t x = 0, y = 0, facing = 4, number = 0;
    bool passing = false, miniMap = false;
    int32_t width = 1, depth = 1;
};
// y >= 0: one unit on (x, y), deleted when its model does not load;
// y < 0: one unit on every cell numbered x (kept without a model when it
// does not load). The units made.
std::vector<CDunUnit*> SetScriptUnits(const ScriptUnitSpec& spec);

// How the player arrives on a new floor.
struct PlayerArrival {
    bool keep = false;       // stand on the saved cell with the saved facing
    int32_t savedX = 0, savedY = 0, savedFacing = -1;
    bool drop = false;       // fell through a pit: drops in from 50 units up
    bool lift = false;       // came by the lift: rises out of the floor
};
// Creates the player of that definition at the first cell numbered `entry`
// (or the saved cell with `keep`), plays the arrival, and makes it the
// player and the camera target. Null (nothing left) when its model does not
// load. `wait` gets the time the arrival needs (0 without one).
CDunUnit* CreatePlayerUnit(uint32_t definition_id, int32_t entry, const PlayerArrival& arrival, double* wait);

}  // namespace dungeon
