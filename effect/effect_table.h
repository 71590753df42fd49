// CEffect and the global effect table.
//
// Every timed visual or audio effect is a CEffect. The table owns the
// effects registered in it: the scene renderers update it once a frame
// (UpdateEffects) and draw it pass by pass (DrawEffects); an effect whose
// Update returns false is deleted by the table, or, with the unregister-only
// flag, only dropped from it and left to its owner. An effect made with
// register mode 0 stays out of the table and belongs to whoever holds it.
//
// Registration policy. An effect that nobody holds must be in the table, or
// it is never updated, drawn or freed. So an effect class that would be made
// with register mode 0 is made with kRegisterUnheld (mode 5) unless a named
// holder takes it at creation (a parent effect that keeps the pointer and
// updates, draws and deletes it; a dungeon unit that keeps its named effect).
// RegisterModeFor() states that choice in one place. Every effect also has an
// end condition: its Update returns false by itself at the latest when its
// own lifetime is over, or, for an effect that runs until told, once its
// holder set it to stop (SetAlpha(0), SetColor with alpha 0, its stop flag)
// or was deleted.
//
// Handles. Code that keeps an effect it does not own (a marker, a battle
// step waiting for an effect) keeps an EffectHandle, never the pointer: the
// handle holds the table index and the effect's serial number, which is
// never reused, so a handle of a finished effect finds nothing even when a
// new effect took the same address or the same table entry. DeleteEffect and
// FindEffect take handles.
//
// The two reserved virtual slots that no effect overrides and nothing calls
// are left out of CEffect.
//
// Register modes 2 and 4 (front insertion) are not offered: nothing uses
// them and they would move every effect's index. A request for them is
// treated as mode 1 and mode 5 respectively; other unknown non-zero modes
// append (mode 3).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Effect kinds (draw passes) 0..16.
inline constexpr int32_t kEffectKindCount = 17;

// Register modes.
inline constexpr int32_t kRegisterHeld = 0;     // not in the table: the holder updates, draws and deletes it
inline constexpr int32_t kRegisterReuse = 1;    // the most recently freed entry, else a new one at the end
inline constexpr int32_t kRegisterAppend = 3;   // always a new entry at the end
inline constexpr int32_t kRegisterByKind = 5;   // kinds 1 and 2 append (creation order), others as mode 1
inline constexpr int32_t kRegisterUnheld = kRegisterByKind;
// The register mode of an effect class that a named holder may take.
constexpr int32_t RegisterModeFor(bool taken_by_holder) { return taken_by_holder ? kRegisterHeld : kRegisterUnheld; }

// Effect flags.
inline constexpr uint32_t kEffectRegistered = 1;
inline constexpr uint32_t kEffectStarted = 2;
inline constexpr uint32_t kEffectUnregisterOnly = 4;

// Pause group 2: effects made while a group-2 effect updates join group 2.
inline constexpr uint32_t kPauseGroupLinked = 2;
// The scenario scene's ambient particles.
inline constexpr uint32_t kPauseGroupScene = 0x80000000u;

struct EffectHandle {
    int32_t index = -1;
    uint64_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    bool operator==(const EffectHandle&) const = default;
};

// A rectangle in screen pixels (left, top, right, bottom).
struct EffectRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CEffect {
public:
    // pause_group and draw_mask: -1 means all groups, all masks. start_time
    // below 0 is a start delay. A register mode other than 0 registers it.
    CEffect(int32_t kind, int32_t pause_group, int32_t draw_mask, double start_time, int32_t register_mode);
    // Leaves the table (UnregisterEffect).
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    virtual void SetPosition(const D3DXVECTOR3& position) {}
    virtual void SetScale(float scale) {}
    virtual void SetColor(uint32_t argb) {}
    virtual void SetAlpha(int32_t level) {}
    virtual bool SetFlag(int32_t on, int32_t ignored) { return false; }
    // Advances by dt seconds (time already includes dt); false = finished.
    virtual bool Update(double dt) = 0;
    // Draws for the current pass.
    virtual bool Draw() { return true; }
    // Appends the screen rectangles its billboards cover.
    virtual void AddScreenRect(std::vector<EffectRect>& rects) {}

    EffectHandle handle() const { return EffectHandle{index, serial}; }
    bool registered() const { return (flags & kEffectRegistered) != 0; }
    bool started() const { return (flags & kEffectStarted) != 0; }

    int32_t index = -1;         // table entry; -1 before registration (kept after leaving)
    int32_t kind = 0;           // draw pass 0..16
    uint32_t flags = 0;
    uint32_t pause_group = 0;
    uint32_t draw_mask = 0;
    int32_t sound_volume = 100; // effect sound volume captured at construction
    double time = 0;            // < 0: start delay left; else seconds since the start
    const uint64_t serial;      // never reused: what handles compare
};

// Registers the effect (nothing when it already is). mode: see above; 0 does nothing.
void RegisterEffect(CEffect* effect, int32_t mode);
// Drops the effect's entry (nothing when it is not registered); the object lives on.
void UnregisterEffect(CEffect* effect);

// Once a frame: effect camera, every registered effect, effect sound bookkeeping. Always true.
bool UpdateEffects(double dt);
// One entry: false for a free entry; else the effect's Update result.
bool UpdateEffect(CEffect* effect);
// Draws one pass (kind) for the effects whose draw mask shares a bit with
// `draw_mask`; with set_states, the pass's render states are set for the
// sweep and restored after it. With warm_up (a screen that will show
// effects) the pass also warms its billboard kind with its states
// (WarmBillboardKind), whether or not an effect is live. Always true.
bool DrawEffects(int32_t pass, uint32_t draw_mask, bool set_states, bool warm_up = false);
// One entry, when it is started, not waiting, of the current pass and mask.
void DrawEffect(CEffect* effect);
// Prepares the effect view and re-applies the effect lights / ends the view.
bool BeginEffectFrame();
bool EndEffectFrame();

// Deletes the effect the handle names, when it is still in the table; a
// handle of an effect that has finished (or was never registered) is ignored.
void DeleteEffect(EffectHandle handle);
// The effect the handle names while it is in the table, else null.
CEffect* FindEffect(EffectHandle handle);
// When a mode ends: deletes every registered effect, empties the table,
// releases the effect render target, clears the effect sounds and resets the
// effect camera.
void DeleteAllEffects();

uint32_t GetEffectPauseMask();
uint32_t SetEffectPauseMask(uint32_t mask);

// ---- inspection (renderers, tests)
int32_t EffectTableSize();              // entries, free ones included
int32_t EffectFreeCount();              // entries on the free-index list
int32_t EffectLiveCount(int32_t kind);  // registered effects of a kind
CEffect* EffectAt(int32_t index);       // the entry, or null
int32_t CurrentDrawPass();
uint32_t CurrentDrawMask();
double EffectFrameTime();               // dt inside UpdateEffects, else 0
// True while a group-2 effect updates: what it makes joins pause group 2.
bool EffectGroup2Updating();
// Sets the group-2 creation switch; returns what it was. Spawners use it
// through Group2CreationScope, which puts the old value back.
bool SetEffectGroup2Updating(bool on);
