/*
 * Classifies definition ids, moves units over the cell grid and creates them for the map, the
 * script and the player. A unit's cell is its logical place and changes at once, while the model
 * glides there through the base unit's queued moves. Occupancy tests go through the shared unit
 * list together with the current cell grid. Map units are created without a model and get it later
 * from LoadMapUnitModels; script and player units load theirs during creation.
 */
#include "dungeon/dungeon_unit.h"

#include <cmath>
#include <cstring>
#include <string>

#include "contracts/effects.h"
#include "dungeon/cell_grid.h"
#include "effect/field_services.h"
#include "foundation/system/curves.h"
#include "foundation/system/state_reset.h"
#include "sprite/sprite_object.h"

namespace dungeon {
namespace {

FieldClock g_clock;
// Registers a reset that puts both clock values back to 0.
const foundation::StateReset kClockReset("dungeon.field_clock", foundation::kSubsystemLayer,
                                         [] { g_clock = FieldClock{}; });

constexpr double kDiagonalFactor = 1.41421356;

}  // namespace

// For example 0x20000065 gives 101, while an id with another top byte gives -1, which lies below
// every range tested with MapObjectIn.
int32_t MapObjectNumber(uint32_t id) {
    return (id & 0xFF000000u) == kMapObjectTag ? int32_t(id & 0x00FFFFFFu) : -1;
}
namespace {
bool MapObjectIn(uint32_t id, int32_t first, int32_t last) {
    const int32_t n = MapObjectNumber(id);
    return n >= first && n <= last;
}
}  // namespace

bool IsExit(uint32_t id) { return MapObjectIn(id, 101, 200); }
// Arrival markers, pit exits and the lift exit all lie inside the exit range, so IsExit holds for
// them too; test the narrower kind first when they must differ.
bool IsArrivalMarker(uint32_t id) { return MapObjectIn(id, 101, 110); }
bool IsPitExit(uint32_t id) { return MapObjectIn(id, 121, 130); }
bool IsLiftExit(uint32_t id) { return MapObjectNumber(id) == 117; }
bool IsDoor(uint32_t id) { return MapObjectIn(id, 201, 300); }
bool IsBox(uint32_t id) { return MapObjectIn(id, 301, 400); }
bool IsMonster(uint32_t id) { return (id & 0xFF000000u) == 0 && id >= 100 && id <= 999; }

// Grid rows grow towards negative z: cell (2, 3) lies at (10, 0, -15).
D3DXVECTOR3 CellPosition(int32_t x, int32_t y) { return D3DXVECTOR3(kCellSize * float(x), 0, -kCellSize * float(y)); }

FieldClock& DungeonFieldClock() { return g_clock; }

int32_t ElementOfUnit(uint32_t definition_id) {
    switch (definition_id) {
        case 1360: return 2;
        case 1370: return 6;
        case 1380: return 3;
        case 1390: return 1;
        case 1391: return 4;
        default: return 0;
    }
}

CDunUnit::CDunUnit(uint32_t definition_id) : CBaseUnit(definition_id), definitionId(definition_id) {}

void CDunUnit::SetMotion(const char* name) {
    // Cleared first, so the lock holds only when the definition's own default motion is chosen
    // below.
    motionLocked = false;
    if (definition == nullptr) return;
    if (definition->defaultMotion[0] != '\0') {
        // The length is bounded by the array size, so a name that fills the whole array without a
        // terminator is still read within it.
        std::string motion(definition->defaultMotion, strnlen(definition->defaultMotion, sizeof definition->defaultMotion));
        PlayMotion(motion.c_str(), true, 0, 0);
        motionLocked = true;
        return;
    }
    const std::string wanted = (name && *name) ? name : "STAND";
    switch (definition->modelKind) {
        case field::kUnitSprite:
        case field::kUnitFigure: {
            const int32_t mode =
                directionModeOverride != field::kNoDirectionOverride ? directionModeOverride : definition->directionMode;
            // Mode 2 plays any name as given. The other modes take just STAND and RUN and append
            // "%d" for the view direction, as in "RUN%d"; any other name leaves the current motion
            // as it is.
            if (mode == 2) {
                PlayMotion(wanted.c_str(), true, 0, 0);
            } else if (wanted == "STAND" || wanted == "RUN") {
                PlayMotion((wanted + "%d").c_str(), true, 0, 0);
            }
            break;
        }
        case field::kUnitMesh:
            if (wanted == "STAND" || wanted == "RUN") PlayMotion(wanted.c_str(), true, 0, 0);
            break;
        default: break;
    }
}

void CDunUnit::Update(double elapsed) {
    // A running action marks the unit as moved. The mark chooses between RUN and STAND below and
    // is cleared after the base update, so it has to be set anew for each update.
    if (RunActions(elapsed)) moved = 1;
    if (!motionLocked && !playing && elapsed > 0) {
        // A unit with a fixed direction stands even while it moves.
        if (moved && !fixedDirection) SetMotion("RUN");
        else SetMotion(nullptr);
    }
    timeRate = 1.0;
    CBaseUnit::Update(elapsed);
    moved = 0;
    // Element units sparkle every 0.1 s of the field clock.
    const FieldClock& clock = DungeonFieldClock();
    // However many ticks are counted for one frame, the balls are spawned once. The definition is
    // tested first because its model scale sets their size.
    if (definition && CountPeriodicTicks(0.1, clock.time, clock.frame) > 0) {
        const int32_t element = ElementOfUnit(definitionId);
        if (element != 0) {
            const float s = definition->modelScale;
            const float at[3] = {position.x, position.y, position.z};
            contracts::effects().SpawnElementBalls(at, s * 1.5f, s * 0.5f, uint32_t(element));
        }
    }
}

// Both cells are set alike, so no step appears to lead here, and the move takes time 0.
void CDunUnit::PlaceAt(int32_t cx, int32_t cy) {
    previousX = x = cx;
    previousY = y = cy;
    MoveTo(CellPosition(cx, cy), 0, nullptr);
}

double CDunUnit::StepTime(int direction, double factor) const {
    const double speed = definition ? definition->walkSpeed : 0;
    // Written as negated comparisons so that NaN is caught along with zero and negative values.
    // The result 0 means the step takes no time.
    if (!(speed > 0) || !(factor > 0)) return 0;
    // At walk speed 10 and factor 1 a straight step takes 5 / 10 = 0.5 s and a diagonal one about
    // 0.71 s; factor 2 halves both.
    return kCellSize / speed * (field::IsDiagonalDirection(direction) ? kDiagonalFactor : 1.0) / factor;
}

// The cell changes at once, before the glide ends, so occupancy tests already see the unit at its
// target. Nothing here tests whether that cell can be entered; that is up to the caller.
void CDunUnit::StepUnit(int direction, double factor) {
    previousX = x;
    previousY = y;
    int dx = 0, dy = 0;
    field::DirectionStep(direction, &dx, &dy);
    x += dx;
    y += dy;
    MoveTo(CellPosition(x, y), StepTime(direction, factor), t_lerp);
}

void CDunUnit::PrepareUnitModel() {
    if (definition && definition->modelKind == field::kUnitSprite && sprite) {
        // (The sprite's size value from a negative second float belongs to a
        // sprite drawing this program does not have.)
        sprite->flags |= kSpriteFeetDepth;
        // This compares with the current player, so the player unit must be registered before it
        // is prepared, as CreatePlayerUnit does.
        if (field::PlayerUnit() == this) depthBias = 1.0f;
        return;
    }
    if (figure) depthBias = 2.0f;
}

bool CDunUnit::LoadUnitModel() {
    if (!LoadModel(nullptr, 1000, 0, 0, 0)) return false;
    SetMotion(nullptr);
    PrepareUnitModel();
    return true;
}

CDunUnit* AsDunUnit(field::CBaseUnit* unit) { return dynamic_cast<CDunUnit*>(unit); }

// Returns a separate list, so a caller may create units while walking through it. The pointers do
// not own the units and dangle once a unit is deleted.
std::vector<CDunUnit*> DungeonUnits() {
    std::vector<CDunUnit*> out;
    for (field::CBaseUnit* u : field::UnitList())
        if (CDunUnit* d = AsDunUnit(u)) out.push_back(d);
    return out;
}

// The loop relies on a unit's destructor taking the unit off the list; without that it would not
// end and would delete the same unit twice.
void DeleteAllUnits() {
    while (!field::UnitList().empty()) delete field::UnitList().back();
}

bool UnitCoversCell(const CDunUnit& u, int32_t a, int32_t b) {
    const int32_t w = u.footprintWidth, d = u.footprintDepth;
    if (w <= 1 && d <= 1) return a == u.x && b == u.y;
    int32_t x0, x1, y0, y1;
    switch (u.GetDirectionId()) {
        case 0: x0 = u.x - w + 1, x1 = u.x, y0 = u.y, y1 = u.y + d - 1; break;
        case 2: x0 = u.x - d + 1, x1 = u.x, y0 = u.y - w + 1, y1 = u.y; break;
        case 4: x0 = u.x, x1 = u.x + w - 1, y0 = u.y - d + 1, y1 = u.y; break;
        case 6: x0 = u.x, x1 = u.x + d - 1, y0 = u.y, y1 = u.y + w - 1; break;
        default: x0 = u.x, x1 = u.x + w - 1, y0 = u.y, y1 = u.y + d - 1; break;
    }
    return a >= x0 && a <= x1 && b >= y0 && b <= y1;
}

// The unit that asks is not left out: a large unit that lets nothing pass finds the cells under
// its own footprint blocked.
bool IsCellPassable(int32_t x, int32_t y) {
    for (CDunUnit* u : DungeonUnits())
        if (!u->passing && UnitCoversCell(*u, x, y)) return false;
    const DungeonCellGrid* grid = CurrentCellGrid();
    return grid && grid->IsCellWalkable(x, y);
}

int CountNumberedCells(int32_t number) {
    const DungeonCellGrid* grid = CurrentCellGrid();
    if (grid == nullptr) return 0;
    int n = 0;
    for (int32_t y = 0; y < grid->height(); ++y)
        for (int32_t x = 0; x < grid->width(); ++x)
            if (grid->ValueAt(x, y) == number) ++n;
    return n;
}

// True says that the k-th cell exists, not that the unit moved: if a unit other than an arrival
// marker has its anchor there, this one keeps its place.
bool PlaceOnNumberedCell(CDunUnit& unit, int32_t number, int k, int facing) {
    const DungeonCellGrid* grid = CurrentCellGrid();
    if (grid == nullptr || k < 0) return false;
    int seen = 0;
    for (int32_t y = 0; y < grid->height(); ++y) {
        for (int32_t x = 0; x < grid->width(); ++x) {
            // The counter advances on matching cells alone, because the first test short-circuits.
            // With k = 1 the first match raises seen to 1 and is skipped, and the second is used.
            if (grid->ValueAt(x, y) != number || seen++ != k) continue;
            CDunUnit* standing = nullptr;
            // Anchor cells are compared, not footprints, so a large unit that merely overlaps the
            // cell does not count.
            for (CDunUnit* u : DungeonUnits())
                if (u != &unit && u->x == x && u->y == y) {
                    standing = u;
                    break;
                }
            if (standing == nullptr) {
                unit.PlaceAt(x, y);
                if (facing != -1) unit.FaceDirection(facing, 0);
            } else if (IsArrivalMarker(standing->definitionId)) {
                // The marker's facing replaces the `facing` argument. If its step is (0, 1), a
                // marker on (4, 7) sends the unit to (4, 8); that cell is not tested.
                const int marker_facing = standing->GetDirectionId();
                int dx = 0, dy = 0;
                field::DirectionStep(marker_facing, &dx, &dy);
                unit.PlaceAt(x + dx, y + dy);
                unit.FaceDirection(marker_facing, 0);
            }
            // Another unit standing there: nothing moves.
            return true;
        }
    }
    return false;
}

namespace {

void ShowAtOnce(CDunUnit& u, bool visible) {
    // Clearing both fade values ends any fade, so the new visibility holds at once.
    u.fadeTimer = 0;
    u.fadeLength = 0;
    u.shown = visible;
}

// A wait of the unit's action queue: what follows starts after it.
void QueueSynchronisingWait(CDunUnit& u, double length) { u.QueueWait(length); }

void SetNumber(CDunUnit& u, int32_t number) {
    u.number = number;
    u.eventEnabled = number != 0;
}

}  // namespace

CDunUnit* CreateMapUnit(const MapUnitSpec& s) {
    auto* u = new CDunUnit(static_cast<uint32_t>(s.definitionId));
    u->PlaceAt(s.x, s.y);
    u->FaceDirection(s.facing, 0);
    // There is no model yet at this point; LoadUnitModel chooses the motion again once there is
    // one.
    u->SetMotion(nullptr);
    u->footprintWidth = s.width;
    u->footprintDepth = s.depth;
    u->passing = s.passing;
    u->pushable = s.pushable;
    u->diagonalPush = s.diagonalPush;
    ShowAtOnce(*u, s.visible);
    u->onMiniMap = s.miniMap;
    int32_t number = s.number;
    // Exits carry their number negated: 5 becomes -5, and a number below 0 becomes 0.
    if (IsExit(static_cast<uint32_t>(s.definitionId))) number = number < 0 ? 0 : -number;
    u->number = number;
    u->eventEnabled = s.number != 0;  // an exit numbered below 0 has number 0 but keeps its events
    for (int i = 0; i < 4; ++i) u->eventParams[i] = s.eventParams[i];
    return u;
}

// A unit whose model failed to load is tried again on each call.
void LoadMapUnitModels() {
    for (CDunUnit* u : DungeonUnits())
        if (!u->HasModel()) u->LoadUnitModel();
}

// The sign of y selects the meaning of x: a column for a single unit, or a cell number when y is
// negative.
std::vector<CDunUnit*> SetScriptUnits(const ScriptUnitSpec& s) {
    std::vector<CDunUnit*> made;
    auto dress = [&](CDunUnit& u) {
        u.footprintWidth = s.width;
        u.footprintDepth = s.depth;
        u.passing = s.passing;
        u.onMiniMap = s.miniMap;
        ShowAtOnce(u, true);
        SetNumber(u, s.number);
    };
    if (s.y >= 0) {
        auto* u = new CDunUnit(static_cast<uint32_t>(s.definitionId));
        // Loading comes first, so a unit without a model is deleted before it is placed or
        // dressed.
        if (!u->LoadModel(nullptr, 1000, 0, 0, 0)) {
            delete u;
            return made;
        }
        u->PlaceAt(s.x, s.y);
        u->FaceDirection(s.facing, 0);
        dress(*u);
        u->SetMotion(nullptr);
        u->PrepareUnitModel();
        made.push_back(u);
        return made;
    }
    // The numbers come from the grid and not from the units, so the units made in the loop do not
    // shift the count or k.
    const int count = CountNumberedCells(s.x);
    for (int k = 0; k < count; ++k) {
        auto* u = new CDunUnit(static_cast<uint32_t>(s.definitionId));
        PlaceOnNumberedCell(*u, s.x, k, s.facing);
        dress(*u);
        u->LoadUnitModel();  // a unit whose model does not load stays without one
        made.push_back(u);
    }
    return made;
}

CDunUnit* CreatePlayerUnit(uint32_t definition_id, int32_t entry, const PlayerArrival& a, double* wait) {
    // Set before anything can fail, so the caller also reads 0 when no player is made.
    if (wait) *wait = 0;
    auto* u = new CDunUnit(definition_id);
    if (!u->LoadModel(nullptr, 1000, 0, 0, 0)) {
        delete u;
        return nullptr;
    }
    // With `keep` no arrival is played, even if drop or lift is set; between those two, drop wins.
    if (a.keep) {
        u->PlaceAt(a.savedX, a.savedY);
        u->FaceDirection(a.savedFacing, 0);
    } else {
        PlaceOnNumberedCell(*u, entry, 0, a.savedFacing);
        if (a.drop || a.lift) {
            if (a.drop) {
                // The offset is applied with time 0, then the unit waits 1 s and falls for 0.5 s.
                // Together that is the 1.5 s reported in `wait`.
                u->OffsetTo(D3DXVECTOR3(0, 50, 0), 0, nullptr);
                QueueSynchronisingWait(*u, 1.0);
                u->OffsetTo(D3DXVECTOR3(0, 0, 0), 0.5, t_lerp);
            } else {
                // Zero width in x and z hides the unit until the last 0.5 s brings it to normal
                // scale.
                u->ScaleTo(D3DXVECTOR3(0, 10, 0), 0, nullptr);
                QueueSynchronisingWait(*u, 1.0);
                u->ScaleTo(D3DXVECTOR3(1, 1, 1), 0.5, t_lerp);
            }
            if (wait) *wait = 1.5;
        }
    }
    u->SetMotion(nullptr);
    // Registered before PrepareUnitModel, which gives the player's sprite its own depth bias by
    // comparing with this pointer.
    field::PlayerUnit() = u;
    field::CameraTargetUnit() = u;
    u->PrepareUnitModel();
    return u;
}

}  // namespace dungeon
