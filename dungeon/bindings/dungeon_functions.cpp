/*
 * Carries out the script commands for the dungeon and the effect test. Dungeon commands act on the
 * current dungeon, its units or the progress record; the first two need a loaded dungeon and
 * mostly do nothing without one, while progress is reachable at any time. Unit commands pick their
 * targets by key through SelectDunUnits or by walking DungeonUnits. The effect test runs as one
 * process held in a slot: create it, begin it, then release it. install_script_bindings offers
 * both groups to the script side.
 */
#include "dungeon/bindings/dungeon_functions.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "contracts/battle.h"
#include "contracts/scenario.h"
#include "dungeon/dungeon_main.h"
#include "dungeon/dungeon_progress.h"
#include "dungeon/dungeon_services.h"
#include "dungeon/eff_test.h"
#include "field/model.h"
#include "script/bindings/registration.h"
#include "shell/process.h"

// Declared at global scope on purpose: inside namespace dungeon these would name different
// functions and fail to link.
int tolua_dungeon_functions_open(lua_State* L);
int tolua_efftest_functions_open(lua_State* L);

namespace dungeon {
namespace {

CDunMain* Dun() { return CurrentDungeon(); }

// The units a script key selects: negative -t the units of definition id t,
// n >= 0 the units numbered n; in list order.
std::vector<CDunUnit*> SelectDunUnits(int key) {
    std::vector<CDunUnit*> out;
    for (CDunUnit* u : DungeonUnits()) {
        // The 64-bit negation keeps the lowest int from overflowing. Key -12 selects definition id
        // 12, key 12 selects number 12, and key 0 means number 0, so definition id 0 cannot be
        // selected here.
        if (key < 0 ? int64_t(u->definitionId) == -int64_t(key) : u->number == key) out.push_back(u);
    }
    return out;
}

}  // namespace

// Door flags and moved objects are forgotten, but box flags, user parameters and the encounter
// switch in the same record are kept.
void ScriptDunInit() {
    DungeonProgress& p = Progress();
    p.doorFlags.clear();
    p.movers.clear();
    p.dropArrival = p.liftArrival = false;
}
void ScriptDunAreaChangeInit() { Progress().movers.clear(); }
bool ScriptDunLoad(const char* name, int entry, bool keep) { return LoadDungeon(name, entry, keep); }

// Starts a loaded dungeon with a clean outcome. The result exists twice, in the dungeon and as the
// script variable "Result", and both are zeroed so that neither keeps an earlier value.
void ScriptDunBegin() {
    CDunMain* d = Dun();
    if (!d) return;
    bring_process_object_to_top(d);
    d->SetEnabled(true);
    d->result = 0;
    std::fill(std::begin(d->params), std::end(d->params), 0);
    d->encounter.rate = contracts::battle().PartyFactor();
    contracts::scenario().SetScriptVariable("Result", 0);
}

void ScriptDunRelease() { ReleaseDungeon(); }
bool ScriptDunIsValid() { return Dun() != nullptr; }
void ScriptDunSetEnable(bool on) {
    if (CDunMain* d = Dun()) d->SetEnabled(on);
}
void ScriptDunCapture() {
    if (CDunMain* d = Dun()) {
        // A step of zero time followed by a draw puts the present state on the back buffer, which
        // CaptureLayer then copies because its source is null. The copy is made even when no
        // dungeon is loaded.
        d->Update(0);
        d->Draw();
    }
    contracts::scenario().CaptureLayer(kDungeonProcessName, nullptr, 1, 1.0f);
}
int ScriptDunGetResult() { return Dun() ? Dun()->result : 0; }
int ScriptDunGetParam(int index) { return services().DungeonParam(index); }
void ScriptDunSetResult(int value) { services().SetDungeonResult(value); }
// An index outside 0..7 is ignored.
void ScriptDunSetParam(int index, int value) { services().SetDungeonParam(index, value); }
// The pointer borrows the dungeon's own string, so it must not be kept past a name change or the
// dungeon's release.
const char* ScriptDunGetFullName() { return Dun() ? Dun()->fullName.c_str() : ""; }
void ScriptDunSetInputWait(bool on) {
    if (CDunMain* d = Dun()) d->inputWait = on;
}
// This switch lives in the progress record and works without a dungeon; the one set by
// ScriptDunSetEncountEnable belongs to the loaded dungeon. Neither setter touches the other.
bool ScriptDunIsEncountDisable() { return Progress().encountersDisabled; }
void ScriptDunSetEncountDisable(bool on) { Progress().encountersDisabled = on; }
void ScriptDunSetEncountEnable(bool on) {
    if (CDunMain* d = Dun()) d->encounter.enabled = on;
}
void ScriptDunResetEncount() {
    if (CDunMain* d = Dun()) DrawEncounterThreshold(d->encounter, global_xorshift128());
}

// The number is compared with cell values, not with unit numbers: units standing on matching cells
// are deleted, except the player's.
void ScriptDunReleaseUnit(int number) {
    DungeonCellGrid* g = CurrentCellGrid();
    if (!g) return;
    for (bool again = true; again;) {
        again = false;
        for (int32_t y = 0; y < g->height() && !again; ++y)
            for (int32_t x = 0; x < g->width() && !again; ++x) {
                const DungeonCell* c = g->At(x, y);
                if (!c || c->value != number) continue;
                for (CDunUnit* u : DungeonUnits())
                    if (u->x == x && u->y == y && u != field::PlayerUnit()) {
                        // The delete relies on the destructor taking the unit off the list, or the
                        // next pass would meet it again. The loops are left at once, since their
                        // iterator may no longer be valid, and the scan restarts at the first
                        // cell. Three matching units take three deleting passes and a last one
                        // that finds nothing.
                        delete u;
                        again = true;
                        break;
                    }
            }
    }
}

void ScriptDunSetUnit(int kind, int x, int y, int direction, int key, bool passable, bool on_map, int width,
                      int depth) {
    if (y < 0 && !CurrentCellGrid()) return;
    ScriptUnitSpec s;
    s.definitionId = kind;
    s.x = x, s.y = y, s.facing = direction, s.number = key;
    s.passing = passable, s.miniMap = on_map;
    s.width = width, s.depth = depth;
    SetScriptUnits(s);
}

// With y at 0 or above, the selected units all go to that one cell. With a negative y, x is a cell
// number and each unit gets its own running index: three units with x 5 are placed with indexes 0,
// 1 and 2, keeping their direction.
void ScriptDunSetPoint(int unit, int x, int y) {
    if (y >= 0) {
        for (CDunUnit* u : SelectDunUnits(unit)) u->PlaceAt(x, y);
        return;
    }
    if (!CurrentCellGrid()) return;
    int k = 0;
    for (CDunUnit* u : SelectDunUnits(unit)) PlaceOnNumberedCell(*u, x, k++, u->GetDirectionId());
}

void ScriptDunMovePoint(int unit, int dx, int dy) {
    const int d = field::DirectionFromStep(dx, dy);
    if (d < 0) return;
    // The longer side gives the step count, so (0, -3) asks for three steps. Widening before
    // taking the absolute value keeps the lowest int from overflowing.
    const int64_t n = std::max(std::llabs(int64_t(dx)), std::llabs(int64_t(dy)));
    // No floor is wider than its side limit; longer walks stop there.
    const int64_t steps = std::min<int64_t>(n, kMaxFloorSide);
    for (CDunUnit* u : SelectDunUnits(unit))
        for (int64_t i = 0; i < steps; ++i) u->StepUnit(d, 1.0);
}

void ScriptDunSetPassing(int unit, bool on) {
    for (CDunUnit* u : SelectDunUnits(unit)) u->passing = on ? 1 : 0;
}
void ScriptDunSetBoxFlag(int number) { AddFlag(Progress().boxFlags, number); }
bool ScriptDunIsBoxFlag(int number) { return HasFlag(Progress().boxFlags, number); }
void ScriptDunSetDoorFlag(int number) { AddFlag(Progress().doorFlags, number); }
bool ScriptDunIsDoorFlag(int number) { return HasFlag(Progress().doorFlags, number); }

void ScriptDunCheckBox(const char* motion) {
    for (CDunUnit* u : DungeonUnits())
        if (IsBox(u->definitionId) && HasFlag(Progress().boxFlags, u->number)) {
            u->SetMotion(motion);
            u->eventEnabled = 0;
        }
}
// Reapplies remembered door flags to the units: besides the motion and the disabled event that a
// flagged box gets, a door also becomes passable.
void ScriptDunCheckDoor(const char* motion) {
    for (CDunUnit* u : DungeonUnits())
        if (IsDoor(u->definitionId) && HasFlag(Progress().doorFlags, u->number)) {
            u->SetMotion(motion);
            u->eventEnabled = 0;
            u->passing = 1;
        }
}
void ScriptDunCloseSpecialDoor() {}
void ScriptDunCheckMover() {
    for (CDunUnit* u : DungeonUnits()) {
        if (!u->pushable) continue;
        for (const MoverEntry& m : Progress().movers)
            if (std::abs(int64_t(m.number)) == std::abs(int64_t(u->number))) {
                u->PlaceAt(m.x, m.y);
                break;
            }
    }
}
void ScriptDunSetGlobalTimeSpeed(double speed) { field::SetModelTimeScale(speed); }
double ScriptDunGetGlobalTimeSpeed() { return field::GetModelTimeScale(); }
void ScriptDunCheckSwitch(int id, const char* first, const char* second) {
    // The model time scale acts as the switch: at 0 the first motion is chosen, at any other value
    // the second.
    const char* motion = field::GetModelTimeScale() != 0 ? second : first;
    for (CDunUnit* u : DungeonUnits())
        if (int64_t(u->definitionId) == int64_t(id)) u->SetMotion(motion);
}
// An index out of range is ignored here and reads as 0 in the getter, so scripts cannot reach
// beyond the array.
void ScriptDunSetUserParam(int index, int value) {
    if (index >= 0 && index < kUserParams) Progress().userParams[index] = value;
}
int ScriptDunGetUserParam(int index) {
    return index >= 0 && index < kUserParams ? Progress().userParams[index] : 0;
}

// The effect-test mode: one process at a time, created below "Script".
void ScriptEffTestSetEnable(bool on) {
    if (tovash::CGameProc* p = tovash::EffTestProcess()) p->update_enabled = p->draw_enabled = on ? 1 : 0;
}
void ScriptEffTestRelease() {
    if (tovash::CGameProc* p = tovash::EffTestProcess()) {
        *tovash::EffTestSlot() = nullptr;
        p->Release();
    }
}
// Any earlier test is released before the new process takes the slot. If the process did not keep
// the game, it is released again. When only Load fails, the result is false but the process stays
// until a later release or create.
bool ScriptEffTestCreate(const char* field_name, const char* character_name) {
    ScriptEffTestRelease();
    auto game = std::make_shared<tovash::CEffTest>();
    auto* process = new tovash::CGameProc(tovash::kEffTestProcessName, game, tovash::EffTestSlot());
    if (process->game) return game->Load(field_name, character_name);
    ScriptEffTestRelease();
    return false;
}
void ScriptEffTestCapture() {
    if (tovash::CGameProc* p = tovash::EffTestProcess()) {
        p->Update(0);
        p->Draw();
        contracts::scenario().CaptureLayer(tovash::kEffTestProcessName, nullptr, 1, 1.0f);
    }
}
bool ScriptEffTestBegin() {
    tovash::CGameProc* p = tovash::EffTestProcess();
    if (!p || !p->game) return false;
    // OnBegin runs before updates and drawing are enabled.
    p->game->OnBegin();
    p->update_enabled = p->draw_enabled = 1;
    bring_process_object_to_top(p);
    return true;
}

void install_script_bindings() {
    script_binding::ProvideBindingUnit(script_binding::kDungeonFunctionsUnit, tolua_dungeon_functions_open);
    script_binding::ProvideBindingUnit(script_binding::kEffectTestFunctionsUnit, tolua_efftest_functions_open);
}

}  // namespace dungeon
