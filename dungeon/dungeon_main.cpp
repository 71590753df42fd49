/*
 * Runs a dungeon as a process in which the player walks cell by cell until something ends the
 * walk. LoadDungeon builds the floor, makes the process current and places the player; from then
 * on Update drives everything. While the dungeon is the top process, Update hands input to
 * InputStep, which asks the movement rules whether a step is possible, queues it on the player and
 * checks for touched units and encounters. Whatever ends the walk is written to `result` and
 * `params`; once `waitTime` has run down, Update calls Leave, which brings the script process to
 * the top. Progress() carries the saved cell and the arrival flags from one dungeon to the next.
 */
#include "dungeon/dungeon_main.h"

#include <algorithm>
#include <cmath>

#include "contracts/battle.h"
#include "contracts/effects.h"
#include "contracts/scenario.h"
#include "dungeon/dungeon_progress.h"
#include "foundation/system/log.h"
#include "field/camera_controls.h"
#include "field/field_map.h"
#include "field/interpolation_curves.h"
#include "field/model.h"
#include "foundation/files/save_slots.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"
#include "media/input/input_presses.h"
#include "script/bindings/script_constants.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "shell/window_services.h"
#include "ui/list_menu.h"

namespace dungeon {
namespace {

// DirectInput scan codes, used as indexes into the 256-byte key state. Extended keys have 0x80
// added, so right Ctrl is 0x1D + 0x80 = 0x9D.
constexpr unsigned kKeyEsc = 0x01, kKeyTab = 0x0F, kKeyLShift = 0x2A, kKeyRShift = 0x36, kKeySpace = 0x39;
constexpr unsigned kKeyLCtrl = 0x1D, kKeyRCtrl = 0x9D, kKeyLAlt = 0x38, kKeyRAlt = 0xB8, kKeyApps = 0xDD;
constexpr unsigned kArrowKeys[] = {0xC8, 0xD0, 0xCB, 0xCD};

// DirectInput sets the high bit of a key's byte while the key is down. A null `in` reads as not
// held, so callers need no check of their own.
bool DunKeyHeld(const DIApplication* in, unsigned key) { return in && (in->keys[key & 0xFF] & 0x80); }
bool DunMouseHeld(const DIApplication* in, int button) {
    return in && (in->mouseState.rgbButtons[button] & 0x80);
}
// True only in the frame the button goes down: held now, not held in the previous state. The held
// test comes first and also keeps a null `in` from being read.
bool DunMousePressed(const DIApplication* in, int button) {
    return DunMouseHeld(in, button) && !(in->prevMouseState.rgbButtons[button] & 0x80);
}

void PlayDunSound(const char* name) { ronsel::sound::play_se(name); }

constexpr double kDunPi = 3.14159265358979323846;
// How long a standing player takes to turn toward the cursor.
constexpr double kMouseTurnTime = 0.2;

// The direction (0..7) of a ground vector: its angle from north, in eighths.
int GroundDirectionOf(const D3DXVECTOR3& d) {
    // With x before z, angle 0 is +z and angles grow toward +x; fmod keeps the sign, hence the
    // added 360. The extra 22.5 centres each eighth on its direction: (1, 0, 0) gives 90, then
    // 112.5 / 45 = 2. At 350 degrees, 372.5 / 45 gives 8, which % 8 wraps back to 0.
    double a = std::atan2(double(d.x), double(d.z)) * 180.0 / kDunPi;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    return int((a + 22.5) / 45.0) % 8;
}

// A unit without a definition has speed 0, so callers test for a positive speed before dividing by
// it.
double UnitSpeed(const CDunUnit& u) { return u.definition ? u.definition->walkSpeed : 0; }

double TurnTimeOf(const CDunUnit& u) {
    const int32_t kind = u.definition ? u.definition->modelKind : 0;
    if (kind == field::kUnitSprite || kind == field::kUnitFigure) return 0.1;
    if (kind == field::kUnitMesh) return 0.2;
    return 0;
}

const DungeonCell* CellOf(int32_t x, int32_t y) {
    DungeonCellGrid* g = CurrentCellGrid();
    return g ? g->At(x, y) : nullptr;
}
int32_t KindOf(int32_t x, int32_t y) {
    const DungeonCell* c = CellOf(x, y);
    return c ? c->kind : 0;
}

// WndProc takes the capture when the left button goes down on the window, so a held button counts
// for walking only if the capture is still there. Leave releases it, which stops the walk until
// the next press.
bool MouseCapturedByMainWindow() {
    const win::HWND holder = win::GetCapture();
    return holder != nullptr && holder == shell::shell_state().main_window;
}

}  // namespace

bool DungeonCommandWordsEnabled() { return shell::game_settings().DungeonTestWords != 0; }

// Returns a reference so that loading and releasing can assign through it. It is null while no
// dungeon is current.
CDunMain*& CurrentDungeon() {
    static CDunMain* current = nullptr;
    return current;
}

// ---- encounters ------------------------------------------------------------

void DrawEncounterThreshold(EncounterState& s, xorshift128_t& random) {
    // Starts a new count toward the next encounter. The threshold is the minimum plus a remainder
    // below maximum - minimum, so 10 and 20 give 10 to 19 and the maximum itself is not reached.
    // With equal bounds it is exactly the minimum and nothing is drawn from the generator.
    s.stepCount = 0;
    s.threshold = s.minimum;
    if (s.maximum > s.minimum)
        s.threshold += double((random.next() >> 1) % uint32_t(int64_t(s.maximum) - int64_t(s.minimum)));
}

// Weighted choice by running sum. With weights 3, 1, 6 and a total of 10, a draw of 0 to 2 takes
// the first group, 3 the second and 4 to 9 the third. On false, `*group` is left untouched.
bool PickEncounterGroup(const EncounterState& s, xorshift128_t& random, int32_t* group) {
    if (s.totalWeight <= 0 || s.groups.empty()) return false;
    const uint32_t d = (random.next() >> 1) % uint32_t(s.totalWeight);
    int64_t sum = 0;
    for (size_t i = 0; i < s.groups.size(); ++i) {
        // A group without a weight of its own adds 0, so the sum does not pass the draw at it and
        // it is not chosen.
        sum += i < s.weights.size() ? s.weights[i] : 0;
        if (sum > int64_t(d)) {
            *group = s.groups[i];
            return true;
        }
    }
    // Reached when the weights add up to less than `totalWeight` and the draw falls in the gap.
    return false;
}

bool DecideEncounter(EncounterState& s, bool globally_disabled, bool tab_shift, xorshift128_t& random,
                     int32_t* group) {
    if (!s.enabled || globally_disabled) return false;
    // Both cases also throw away the steps counted so far, so counting starts from zero
    // afterwards. The rate test keeps the division below away from zero.
    if (tab_shift || !(s.rate > 0)) {
        s.stepCount = 0;
        return false;
    }
    if (!(s.threshold > 0)) return false;
    // A higher rate shortens the way: a threshold of 20 at rate 2 is met after 10 steps.
    if (s.stepCount < s.threshold / s.rate) return false;
    // The next threshold is drawn first, then the group, each from the next
    // output of the generator. A dungeon without groups still meets its
    // encounter; the group reported is then 0, never an earlier one.
    DrawEncounterThreshold(s, random);
    int32_t chosen = 0;
    if (!PickEncounterGroup(s, random, &chosen)) chosen = 0;
    *group = chosen;
    return true;
}

// ---- movement rules ----------------------------------------------------------

bool TryStep(const CDunUnit& u, int dx, int dy, bool allow_slide, int* direction) {
    // Only decides whether the step is possible: the unit is not moved, and `*direction` is
    // written only on success. A zero step or a missing grid is refused.
    DungeonCellGrid* g = CurrentCellGrid();
    if (!g || (dx == 0 && dy == 0)) return false;
    // The target must stay within 0..width - 1 and 0..height - 1. With a width of 10, x = 8 may
    // still step to 9 but x = 9 may not go on. This comes before any slide, so a diagonal leading
    // off the grid is refused whole.
    if ((dx < 0 && u.x < 1) || (dx > 0 && u.x > g->width() - 2) || (dy < 0 && u.y < 1) ||
        (dy > 0 && u.y > g->height() - 2))
        return false;
    const bool diagonal = dx != 0 && dy != 0;
    // The two cells beside the corner. A diagonal needs at least one of them open, so a unit
    // cannot squeeze between two blocked cells that meet at a corner.
    const bool side_x = diagonal && IsCellPassable(u.x + dx, u.y);
    const bool side_y = diagonal && IsCellPassable(u.x, u.y + dy);
    if (diagonal && !side_x && !side_y) return false;
    int ax = dx, ay = dy;
    // A blocked diagonal may turn into a straight step along the side that is open, which was
    // already tested above. A blocked straight step has nothing to slide along.
    if (!IsCellPassable(u.x + dx, u.y + dy)) {
        if (!allow_slide || !diagonal) return false;
        if (side_x && !side_y) ay = 0;
        else if (side_y && !side_x) ax = 0;
        else {
            // Both sides are open, so the unit's facing decides: 0 or 4 keeps the x part, 2 or 6
            // keeps the y part, and a diagonal facing refuses the step.
            const int f = u.GetDirectionId();
            if (f == 0 || f == 4) ay = 0;
            else if (f == 2 || f == 6) ax = 0;
            else return false;
        }
    }
    // Built from the step left after sliding, so it can differ from the direction asked for.
    // Callers must move and turn the unit by this one.
    if (direction) *direction = field::DirectionFromStep(ax, ay);
    return true;
}

// ---- the process -------------------------------------------------------------

CDunMain::CDunMain() : CProcess(kDungeonProcessName) { log_printf("Process \"%s\" starts.", kDungeonProcessName); }

CDunMain::~CDunMain() {
    // Must come before the units are deleted, because it reads the cell and facing from the player
    // unit.
    SavePlayerCell();
    DeleteAllUnits();
    floorState.ReleaseField();
    contracts::effects().DeleteAllEffects();
    CListMenu::CloseAll();
    // The pointer may already be cleared, as ReleaseDungeon does, or name another dungeon; only
    // this object's own entry is removed.
    if (CurrentDungeon() == this) CurrentDungeon() = nullptr;
    win::ReleaseCapture();
}

CDunUnit* CDunMain::player() const { return AsDunUnit(field::PlayerUnit()); }

// Switches updating, drawing and the drawn flag of the floor and unit models together. Switching
// on again leaves units whose `shown` is 0 hidden.
void CDunMain::SetEnabled(bool on) {
    update_enabled = draw_enabled = on ? 1 : 0;
    auto show = [on](field::CModel* m, bool shown) {
        if (!m) return;
        if (on && shown) m->flags |= field::CModel::kDrawn;
        else m->flags &= uint8_t(~field::CModel::kDrawn);
    };
    if (CDunField* f = field())
        for (field::CFieldMap* map : f->fieldModels) show(map ? map->fieldModel : nullptr, true);
    for (CDunUnit* u : DungeonUnits()) show(u->mesh ? u->mesh->fieldModel : nullptr, u->shown != 0);
}

void CDunMain::ApplyFloorSettings(const DungeonFloorSettings& s) {
    fullName = s.fullName;
    // Either bound being non-zero turns encounters on. The bounds are sorted, so 30 and 10 become
    // 10..30 and DrawEncounterThreshold gets a range that is not reversed.
    encounter.enabled = s.encounterMin != 0 || s.encounterMax != 0;
    encounter.minimum = std::min(s.encounterMin, s.encounterMax);
    encounter.maximum = std::max(s.encounterMin, s.encounterMax);
    encounter.groups = s.groups;
    encounter.weights = s.weights;
    encounter.totalWeight = s.totalWeight;
    resetEnable = s.resetEnable;
}

// LoadDungeon hands these values to the next player unit as its saved position. Without a player
// the earlier values stay.
void CDunMain::SavePlayerCell() {
    if (CDunUnit* p = player()) {
        Progress().savedX = p->x, Progress().savedY = p->y;
        Progress().savedFacing = p->GetDirectionId();
    }
}

bool CDunMain::Update(double dt) {
    CDunField* f = field();
    CDunUnit* p = player();
    if (!p) return f ? f->Update(dt) : false;
    const double speed = UnitSpeed(*p);
    // The key timers grow by at most 0.9 of the time the player needs to walk one cell. If a cell
    // takes 0.5 s, a frame of 1 s adds only 0.45 s. They use the real frame time, not the
    // speeded-up one below.
    const double cap = speed > 0 ? std::min(dt, 0.9 * kCellSize / speed) : dt;
    holdTime += cap, releaseX += cap, releaseY += cap;
    if (!f || !field::FirstFieldMap()) return false;
    // The arrival (drop or lift) is over once the player has no queued action left.
    if (f->arrivalPending && p->RemainingActionTime(field::kUnitAllKinds) <= 0) f->arrivalPending = false;

    const DIApplication* in = g_DIApplication;
    // Holding Ctrl or the pad button makes time run faster. The same `frame` drives the wait, the
    // input step and the field, so they stay in step with each other.
    double frame = dt;
    if (DunKeyHeld(in, kKeyLCtrl) || DunKeyHeld(in, kKeyRCtrl) || field::IsPadButtonHeld(2))
        frame = dt * (speed <= 20 ? 4.0 : 3.2);
    // Clamping makes the wait end at exactly 0, which the test below relies on. Until then neither
    // input nor a pending result is handled, so a step can finish before the dungeon is left.
    waitTime = std::max(0.0, waitTime - frame);
    if (waitTime == 0 && is_top_process(kDungeonProcessName)) {
        // Command words are read only while no result is pending, so they cannot overwrite one
        // that Leave has yet to act on.
        if (result == 0 && DungeonCommandWordsEnabled() && in && is_key_newly_pressed(*in, kKeyApps))
            TestCommandWords();
        if (result != 0) {
            Leave();
            // The field update at the end still runs but advances by no time in the frame the
            // dungeon is left.
            frame = 0;
        }
        // Asked again because Leave has just brought another process to the top; input must not be
        // read after that.
        if (is_top_process(kDungeonProcessName)) {
            if (menuRequest) {
                if (!CListMenu::IsActive()) {
                    // A menu request passes through two stages. The delay set by InputStep runs
                    // down first, and reaching 0 sets the result that the next Update leaves with.
                    // When the dungeon is on top again with the delay spent and no list menu open,
                    // the request is dropped and input resumes.
                    if (menuDelay > 0) {
                        menuDelay = std::max(0.0, menuDelay - frame);
                        if (menuDelay == 0) {
                            PlayDunSound("se002");
                            result = script_constants::DUNRSL_MENU;
                        }
                    } else {
                        menuRequest = false;
                    }
                }
            } else {
                InputStep(frame);
            }
            if (is_top_process(kDungeonProcessName) && player() &&
                player()->RemainingActionTime(field::kUnitAllKinds) <= 0)
                PushGameData(nullptr, nullptr, false, false, false);
        }
    }
    return f->Update(frame);
}

void CDunMain::Leave() {
    SavePlayerCell();
    DungeonProgress& prog = Progress();
    // Cleared first, so only the exit taken now decides how the player arrives on the next floor.
    prog.dropArrival = prog.liftArrival = false;
    CDunUnit* p = player();
    if (result == script_constants::DUNRSL_EVENT && p) {
        // TouchUnit put the definition id of the touched unit here.
        const uint32_t id = uint32_t(params[1]);
        if (IsPitExit(id)) {
            prog.dropArrival = true;
            p->OffsetTo(D3DXVECTOR3(0, -20, 0), 0.5, t_lerp);
        } else if (IsLiftExit(id)) {
            prog.liftArrival = true;
            p->ScaleTo(D3DXVECTOR3(0, 10, 0), 0.5, t_lerp);
        }
    }
    // The walk must not carry on by itself when control returns: InputStep skips two calls, then
    // waits until the keys and buttons are let go.
    blocked = true;
    inputWait = true;
    skipUpdates = 2;
    win::ReleaseCapture();
    bring_process_to_top(process_names::kScript);
    if (CDunField* f = field()) f->HideTitleBar();
}

// Fills `params` for the script: cell value, definition id, unit number, then the four event
// parameters in 3 to 6. Setting `result` is left to the caller.
void CDunMain::TouchUnit(CDunUnit& u) {
    u.StartFade(true, 0.5);
    const DungeonCell* c = CellOf(u.x, u.y);
    params[0] = c ? c->value : 0;
    params[1] = int32_t(u.definitionId);
    params[2] = u.number;
    for (int i = 0; i < 4; ++i) params[3 + i] = u.eventParams[i];
}

bool CDunMain::TouchUnitInFront(int w) {
    CDunUnit* p = player();
    if (!p) return false;
    int dx = 0, dy = 0;
    field::DirectionStep(w, &dx, &dy);
    const int32_t fx = p->x + dx, fy = p->y + dy;
    for (CDunUnit* u : DungeonUnits()) {
        // Pushable units are left to PushBlock and BlockOnSwitch.
        if (u == p || u->x != fx || u->y != fy || u->pushable) continue;
        const DungeonCell* c = CellOf(fx, fy);
        // A passing unit on a walkable cell can be stepped onto, so StepOnUnit deals with it after
        // the step. On a cell that is not walkable it has to be touched from the front.
        if (u->passing && c && (c->flags & kCellWalkable)) continue;
        if (!u->eventEnabled) continue;
        TouchUnit(*u);
        return true;
    }
    return false;
}

// Called after the player's step has been queued, when the unit's x and y already name the new
// cell.
bool CDunMain::StepOnUnit() {
    CDunUnit* p = player();
    if (!p) return false;
    for (CDunUnit* u : DungeonUnits())
        if (u != p && u->x == p->x && u->y == p->y && u->eventEnabled) {
            TouchUnit(*u);
            return true;
        }
    return false;
}

bool CDunMain::PushBlock(int w) {
    CDunUnit* p = player();
    if (!p) return false;
    int dx = 0, dy = 0;
    field::DirectionStep(w, &dx, &dy);
    for (CDunUnit* b : DungeonUnits()) {
        if (b == p || !b->pushable || b->x != p->x + dx || b->y != p->y + dy) continue;
        if (field::IsDiagonalDirection(w) && !b->diagonalPush) continue;
        // The cell behind the block has to be free: a player at x = 3 pushing a block at 4 needs 5
        // to be passable.
        if (!IsCellPassable(p->x + 2 * dx, p->y + 2 * dy)) continue;
        // Kept to undo the push. The block moves first so that its old cell is free when TryStep
        // tests the player's way; if the player still cannot follow, the block's queued move is
        // dropped and it is put back here.
        const int32_t bx = b->x, by = b->y;
        b->sliding = 1;
        b->StepUnit(w, 0.5);
        if (!TryStep(*p, dx, dy, true, nullptr)) {
            b->actions.clear();
            b->PlaceAt(bx, by);
            return false;
        }
        RecordMover(b->number, b->x, b->y);
        return true;
    }
    return false;
}

// Runs after the player's step, so the cell ahead is the one the pushed block has moved to: the
// player goes from 3 to 4, the block from 4 to 5, and 5 is examined. Both units are gathered
// before deciding, so their order in the list does not matter.
bool CDunMain::BlockOnSwitch(int d) {
    CDunUnit* p = player();
    if (!p) return false;
    int dx = 0, dy = 0;
    field::DirectionStep(d, &dx, &dy);
    const int32_t fx = p->x + dx, fy = p->y + dy;
    bool block = false;
    CDunUnit* target = nullptr;
    for (CDunUnit* u : DungeonUnits()) {
        if (u == p || u->x != fx || u->y != fy) continue;
        if (u->pushable) block = true;
        else if (u->eventEnabled && !target) target = u;
    }
    if (!block || !target) return false;
    TouchUnit(*target);
    return true;
}

void CDunMain::InputStep(double frame_time) {
    const DIApplication* in = g_DIApplication;
    if (skipUpdates > 0) {
        --skipUpdates;
        return;
    }
    // Input held over from before, such as the key that closed a menu, must not start a walk.
    // Everything has to be released once, with the pad stick within 500 of its centre.
    if (inputWait) {
        if (CListMenu::IsActive()) return;
        bool any = DunMouseHeld(in, 0) || DunMouseHeld(in, 1);
        for (unsigned k : kArrowKeys) any = any || DunKeyHeld(in, k);
        if (in && (in->deviceFlags & kInputPad))
            any = any || std::abs(in->padState.lX) > 500 || std::abs(in->padState.lY) > 500;
        if (!any) inputWait = false;
        if (inputWait) return;
    }
    CDunUnit* p = player();
    if (DunKeyHeld(in, kKeyLAlt) || DunKeyHeld(in, kKeyRAlt) || !p) return;
    const double remaining = p->RemainingActionTime(field::kUnitMove);
    if (in && (DunMousePressed(in, 1) || is_key_newly_pressed(*in, kKeyEsc) || is_key_newly_pressed(*in, kKeySpace) ||
               (shell::is_pad_available() && is_pad_button_newly_pressed(*in, 1)))) {
        menuRequest = true;
        // The menu opens when the current move is about done: 0.2 s remaining in a 0.016 s frame
        // gives 0.184 s. The floor of 0.01 matters for a standing player, since Update takes a
        // delay of 0 as a finished request and would drop it.
        menuDelay = std::max(remaining - frame_time, 0.01);
        return;
    }
    // The cursor shape starts from the one shown now.
    const bool mouse_moved = in && in->mouseState.lX != 0 && in->mouseState.lY != 0;
    int cursor_shape = shell::get_cursor_shape();
    if (mouse_moved || DunMouseHeld(in, 0) || DunMouseHeld(in, 1) || DunMouseHeld(in, 2) || DunMouseHeld(in, 3) ||
        DunMouseHeld(in, 4))
        cursor_shape = 1;

    D3DXVECTOR3 dir(0, 0, 0);
    // Walking toward the cursor is only the starting value; a direction from keys or pad replaces
    // it further down.
    if (DunMouseHeld(in, 0) && MouseCapturedByMainWindow()) dir = field::GroundDirectionToCursor(p->position);
    int x = 0, y = 0;
    if (auto d = field::ReadDirectionInput(true)) x = d->first, y = d->second;
    if (x == 0 && y == 0) {
        // A press let go before the wait for a second direction ran out (a
        // tap, even one shorter than a frame) is one step the way it went.
        if (held && !walked) tapPending = true;
        // The tap's direction is repeated each frame until the running move ends, so a tap made in
        // mid-step is not lost.
        if (tapPending) x = tapX, y = tapY;
        // Far above the diagonal window, so a direction from before a full release is not mixed
        // into the next press.
        releaseX = releaseY = 1e30;
        held = false;
    } else {
        // An axis let go for less than the diagonal window still counts while the other is held,
        // so releasing two keys slightly apart does not bend a diagonal walk straight.
        if (x != 0) releaseX = 0, rememberedX = x;
        else if (releaseX < kDiagonalWindow) x = rememberedX;
        if (y != 0) releaseY = 0, rememberedY = y;
        else if (releaseY < kDiagonalWindow) y = rememberedY;
        if (!held) holdTime = 0, tapX = tapY = 0, walked = false, tapPending = false;
        // The axes are collected over the whole press, so a short tap of two keys, even one after
        // the other, becomes a diagonal step.
        if (x != 0) tapX = x;
        if (y != 0) tapY = y;
        // The first step is held back for the diagonal window to let a second key join in. Until
        // it has passed, the press counts as a possible tap.
        if (holdTime < kDiagonalWindow) x = y = 0;
        else walked = true;
        held = true;
    }
    if (x != 0 || y != 0) {
        if (auto d = field::StickDirection(x, y)) dir = *d;
        cursor_shape = 0;
    }

    // True already in the frame in which the current move will end, so the next step is queued
    // without a pause between cells.
    const bool arrived = frame_time >= remaining;
    const bool running = field::GetModelTimeScale() > 0;
    if (arrived) {
        tapPending = false;  // a tap's step is taken now (or the way is shut)
        const int32_t kind = KindOf(p->x, p->y);
        if (kind == kCellSlippery) {
            // The sign of the last cell change is the slide direction: coming from x = 4 to 5
            // gives 1. The cell straight ahead must itself be open, so a slide does not bend
            // around corners. When it is shut, the player's own input stands.
            const int ldx = (p->x > p->previousX) - (p->x < p->previousX);
            const int ldy = (p->y > p->previousY) - (p->y < p->previousY);
            int sd = -1;
            if ((ldx || ldy) && IsCellPassable(p->x + ldx, p->y + ldy) && TryStep(*p, ldx, ldy, true, &sd)) {
                // Grid y grows southward while ground z grows northward, so y changes sign.
                dir = D3DXVECTOR3(float(ldx), 0, float(-ldy));
            } else {
                blocked = true;
            }
        } else if (kind >= kCellForceNorth && kind <= kCellForceEast && running) {
            // Indexed by the cell kind's distance from kCellForceNorth, so the rows must keep the
            // order of the cell kinds. Like sliding, an open forced step replaces the player's
            // input.
            static const int kForce[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            const int* f = kForce[kind - kCellForceNorth];
            if (IsCellPassable(p->x + f[0], p->y + f[1])) dir = D3DXVECTOR3(float(f[0]), 0, float(-f[1]));
            else blocked = true;
        }
    }

    if (dir.x != 0 || dir.z != 0) {
        const int w = GroundDirectionOf(dir);
        bool stepped = false;
        int d = w;
        if (arrived) {
            // Touching waits until the player stands still, while a step may be queued in the last
            // frame of a move. It comes first, so a touched unit prevents both push and step.
            if (p->RemainingActionTime(field::kUnitMove) <= 0 && TouchUnitInFront(w)) {
                result = script_constants::DUNRSL_EVENT;
                waitTime = std::max(waitTime, 0.2);
            } else {
                // A pushed step runs at half speed, the same factor PushBlock gives the block.
                const double f = PushBlock(w) ? 0.5 : 1.0;
                int wx = 0, wy = 0;
                field::DirectionStep(w, &wx, &wy);
                if (TryStep(*p, wx, wy, true, &d)) {
                    // Read before StepUnit changes the cell: the cell being left decides whether
                    // this step is a slide.
                    const int32_t left = KindOf(p->x, p->y);
                    const bool forced = left >= kCellForceNorth && left <= kCellForceEast && running;
                    p->sliding = left == kCellSlippery || forced ? 1 : 0;
                    p->StepUnit(d, f);
                    stepped = true;
                    blocked = false;
                    const double u = field::IsDiagonalDirection(d) ? kDiagonalStep : 1.0;
                    const int32_t kind = KindOf(p->x, p->y);
                    // A unit or switch reached by this step takes precedence; the step then adds
                    // nothing to the encounter count.
                    if (StepOnUnit() || BlockOnSwitch(d)) {
                        result = script_constants::DUNRSL_EVENT;
                    } else if (encounter.enabled && !Progress().encountersDisabled &&
                               (kind == 2 || kind == 3 || kind == 4)) {
                        // A diagonal step counts by its greater length, so the count follows
                        // distance walked, not the number of steps.
                        encounter.stepCount += u;
                        const bool tab_shift =
                            DungeonCommandWordsEnabled() && DunKeyHeld(in, kKeyTab) &&
                            (DunKeyHeld(in, kKeyLShift) || DunKeyHeld(in, kKeyRShift));
                        int32_t group = 0;
                        if (DecideEncounter(encounter, Progress().encountersDisabled, tab_shift,
                                            global_xorshift128(), &group)) {
                            params[0] = group;
                            result = script_constants::DUNRSL_ENCOUNT;
                        }
                    }
                    const double speed = UnitSpeed(*p);
                    // Holds the result back until the step has been walked. At two cells a second,
                    // a straight pushed step waits 1 / (2 * 0.5) = 1 s.
                    if (result != 0 && speed > 0) waitTime = std::max(waitTime, u * kCellSize / (speed * f));
                } else {
                    blocked = true;
                }
            }
        }
        // A sliding player keeps its facing. Otherwise it turns the way it really went, or, when
        // standing before a shut way, toward the one asked for.
        if (!p->sliding) {
            const double turn = TurnTimeOf(*p);
            if (stepped) p->FaceDirection(d, turn);
            else if (p->RemainingActionTime(field::kUnitMove) <= 0) p->FaceDirection(w, turn);
        }
    } else if (mouse_moved && p->RemainingActionTime(field::kUnitMove) <= 0) {
        // A standing player turns toward the cursor as the mouse moves.
        if (auto a = field::ScreenAngleToCursor(p->position)) p->TurnTowardOver(*a + float(kDunPi / 2), kMouseTurnTime);
    }
    shell::set_cursor_shape(cursor_shape);
}

// ---- typed command words -----------------------------------------------------

void CDunMain::TestCommandWords() {
    // Update tests `result` right after this returns, so a word that sets it leaves the dungeon in
    // the same update.
    CDunUnit* p = player();
    if (shell::typed_word_entered("wux")) {
        result = script_constants::DUNRSL_EVENT;
        params[1] = MapObjectId(101);
        params[2] = 0;
        PlayDunSound("se001");
    } else if (shell::typed_word_entered("zul")) {
        result = script_constants::DUNRSL_EVENT;
        params[1] = params[2] = -1;
        PlayDunSound("se001");
    } else if (shell::typed_word_entered("quy")) {
        if (p) QuyCommand();
    } else if (!CListMenu::IsActive() && shell::typed_word_entered("brimzet")) {
        // InputStep looks at this flag before counting, so steps walked while it is set do not add
        // up for later.
        bool& off = Progress().encountersDisabled;
        off = !off;
        PlayDunSound(off ? "se002" : "se001");
        // The menu draws CP932 text.
        const std::string notice = win::text::Utf8ToCp932(off ? "敵と遭遇しなくなった" : "敵と遭遇するようになった");
        CListMenu::CreateSimple(-1, -1, notice.c_str(), CListMenu::kPopupFlags);
        inputWait = true;
    } else if (shell::typed_word_entered("jyx")) {
        if (CDunField* f = field()) {
            f->miniMapShown = !f->miniMapShown;
            PlayDunSound(f->miniMapShown ? "se001" : "se002");
        }
    }
}

// Removes one target chosen by position. A unit covering the player's own cell is preferred; only
// without one is the cell in front searched. The caller has made sure that there is a player.
void CDunMain::QuyCommand() {
    CDunUnit* p = player();
    int32_t number = 0;
    CDunUnit* candidate = nullptr;
    bool decided = false;
    for (CDunUnit* u : DungeonUnits()) {
        if (u == p || !UnitCoversCell(*u, p->x, p->y)) continue;
        if (u->number != 0) number = u->number;
        else candidate = u;
        decided = true;
        break;
    }
    if (!decided) {
        int dx = 0, dy = 0;
        field::DirectionStep(p->GetDirectionId(), &dx, &dy);
        for (CDunUnit* u : DungeonUnits()) {
            if (u == p || !UnitCoversCell(*u, p->x + dx, p->y + dy)) continue;
            // A unit that blocks the way ends the search and replaces any passing unit noted
            // before it. Among passing units alone, the first non-zero number wins over a unit
            // without one.
            if (!u->passing) {
                if (u->number != 0) number = u->number, candidate = nullptr;
                else number = 0, candidate = u;
                break;
            }
            if (u->number != 0 && number == 0) number = u->number;
            if (!candidate) candidate = u;
        }
    }
    bool found = false;
    if (number != 0) {
        // As UNIT_Release does: a number below 0 is a key that addresses the
        // units of that definition id.
        field::ReleaseUnits(number);
        found = true;
    } else if (candidate) {
        // A unit numbered 0 cannot be addressed by number, so it is deleted directly, after the
        // loops over the unit list have ended.
        delete candidate;
        found = true;
    }
    PlayDunSound(found ? "se001" : "se002");
}

// ---- drawing and messages ----------------------------------------------------

bool CDunMain::Draw() {
    CDunField* f = field();
    if (!f || !field::FirstFieldMap()) return false;
    if (is_top_process(kDungeonProcessName) || menuRequest) {
        f->Draw(nullptr);
    } else {
        // The mini-map is hidden while another process is on top, except during a menu request.
        // The player's own setting is put back after drawing.
        const bool shown = f->miniMapShown;
        f->miniMapShown = false;
        f->Draw(nullptr);
        f->miniMapShown = shown;
    }
    return true;
}

win::BOOL CDunMain::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM, win::LPARAM) {
    // Walking toward the cursor goes on while the button is held, even
    // with the pointer outside the window.
    if (msg == WM_LBUTTONDOWN) win::SetCapture(hwnd);
    else if (msg == WM_LBUTTONUP) win::ReleaseCapture();
    return TRUE;
}

// ---- load and release --------------------------------------------------------

bool LoadDungeon(const char* name, int32_t entry, bool keep) {
    ReleaseDungeon();
    // Remembered before the new process is created, so that a failed load can put it on top again.
    CProcess* top_before = top_process();
    auto* d = new CDunMain;
    // Set before the map is loaded, so code run during the build can already find the dungeon.
    CurrentDungeon() = d;
    if (!name || !LoadDungeonMap(name, entry, d->floorState) || !d->floorState.BuildFloor()) {
        CurrentDungeon() = nullptr;
        d->Release();
        if (top_before) bring_process_object_to_top(top_before);
        return false;
    }
    d->ApplyFloorSettings(d->floorState.floorSettings);
    LoadMapUnitModels();
    const std::vector<int32_t> ids = contracts::battle().PartyMemberIds();
    DungeonProgress& prog = Progress();
    if (!ids.empty()) {
        PlayerArrival a;
        a.keep = keep;
        a.savedX = prog.savedX, a.savedY = prog.savedY, a.savedFacing = prog.savedFacing;
        a.drop = prog.dropArrival;
        a.lift = prog.liftArrival;
        double wait = 0;
        CreatePlayerUnit(uint32_t(ids.front()), entry, a, &wait);
        // The arrival flags serve one load only; left set, they would repeat the drop or lift next
        // time.
        prog.dropArrival = prog.liftArrival = false;
        // Input stays shut until the arrival motion is over; Update clears `arrivalPending` when
        // the player has no action left.
        d->waitTime = std::max(d->waitTime, wait);
        if (d->field()) d->field()->arrivalPending = wait > 0;
    }
    if (CDunField* f = d->field()) {
        SFieldCamera cam = f->GetCameraRecord();
        if (field::CBaseUnit* p = field::PlayerUnit()) {
            cam.x = p->position.x, cam.y = p->position.y, cam.z = p->position.z;
        }
        // The camera is centred on the player first and then clamped, so near the map's edge it
        // may not sit exactly on the player.
        field::GlobalFieldMapInfo().ClampCamera(&cam);
        f->SetCameraRecord(cam);
        if (!keep) f->ShowTitleBar(d->fullName);
    }
    bring_process_to_top(process_names::kScript);
    // Runs one second of updates, 60 of 1/60 s, before returning. The script process is on top by
    // then, so no input is taken, but waits and the field advance. The loop stops if the dungeon
    // is released or replaced meanwhile, and the load then reports false.
    for (int i = 0; i < 60 && CurrentDungeon() == d; ++i) d->Update(1.0 / 60.0);
    return CurrentDungeon() == d;
}

void ReleaseDungeon() {
    if (CDunMain* d = CurrentDungeon()) {
        // Cleared before the release, so nothing finds the dungeon through the pointer while it is
        // being taken down. Without a current dungeon the call does nothing.
        CurrentDungeon() = nullptr;
        d->Release();
    }
}

}  // namespace dungeon
