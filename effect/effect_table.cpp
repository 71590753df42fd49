/*
 * Keeps the registered effects in an array of pointers, updates them once a frame and draws them
 * by pass. A freed entry becomes null and its index goes on a reuse list, so the other effects
 * keep their indices while updates and destructors change the table. UpdateEffects passes the
 * frame time to UpdateEffect through a global, and DrawEffects passes the pass and mask to
 * DrawEffect the same way. An effect is drawn only after an Update has marked it started.
 */
#include "effect/effect_table.h"

#include <array>

#include "effect/billboard_manager.h"
#include "effect/effect_light.h"
#include "effect/effect_services.h"
#include "media/d3d/state_guards.h"
#include "effect/effect_view.h"
#include "media/d3d/d3d_transforms.h"

namespace {

// A null entry is a free one and its index waits in free_indices. live counts registered effects
// per kind, which lets DrawEffects skip a pass with nothing to draw.
struct EffectTable {
    std::vector<CEffect*> entries;
    std::vector<int32_t> free_indices;  // in the order freed; reuse takes the last
    std::array<int32_t, kEffectKindCount> live{};
    bool group2_updating = false;
};

EffectTable g_table;
double g_frame_time = 0;
uint32_t g_pause_mask = 0xFFFFFFFFu;
// How often DeleteAllEffects sweeps the table at most (see there).
constexpr int kDeleteAllSweeps = 8;
int32_t g_draw_pass = 16;
uint32_t g_draw_mask = 0xFFFFFFFFu;
// Starts at 1 because serial 0 marks an empty handle.
uint64_t g_next_serial = 1;

bool KindCounted(int32_t kind) { return kind >= 0 && kind < kEffectKindCount; }

int32_t Append(CEffect* effect) {
    g_table.entries.push_back(effect);
    return int32_t(g_table.entries.size()) - 1;
}

int32_t ReuseOrAppend(CEffect* effect) {
    if (g_table.free_indices.empty()) return Append(effect);
    int32_t index = g_table.free_indices.back();
    g_table.free_indices.pop_back();
    g_table.entries[size_t(index)] = effect;
    return index;
}

void DrawAll() {
    int32_t n = int32_t(g_table.entries.size());
    // The count is taken before the loop, so effects appended while drawing are left out; the size
    // is read again in case the array shrinks.
    for (int32_t i = 0; i < n && i < int32_t(g_table.entries.size()); ++i) DrawEffect(g_table.entries[size_t(i)]);
}

}  // namespace

CEffect::CEffect(int32_t kind_, int32_t pause_group_, int32_t draw_mask_, double start_time, int32_t register_mode)
    : kind(kind_), serial(g_next_serial++) {
    pause_group = uint32_t(pause_group_);
    // A pause group of -1 already covers all groups, so it is kept instead of being narrowed to
    // the linked group.
    if (g_table.group2_updating && pause_group_ != -1) pause_group = kPauseGroupLinked;
    draw_mask = uint32_t(draw_mask_);
    sound_volume = GetEffectSoundVolume();
    time = start_time;
    // Registration runs before the derived constructor's body, so it may only store the pointer
    // and read base fields; a virtual call here would not reach the derived class. It comes last
    // because RegisterEffect reads kind.
    if (register_mode != kRegisterHeld) RegisterEffect(this, register_mode);
}

// Unregistering here means a plain delete from any caller leaves no dangling pointer in the table.
CEffect::~CEffect() { UnregisterEffect(this); }

void RegisterEffect(CEffect* effect, int32_t mode) {
    if (!effect || mode == kRegisterHeld || effect->registered()) return;
    effect->flags |= kEffectRegistered;
    bool append_kind = effect->kind == 1 || effect->kind == 2;
    switch (mode) {
        case 1: case 2: effect->index = ReuseOrAppend(effect); break;
        // Entries are drawn in index order, so appending kinds 1 and 2 draws them in creation
        // order, which reusing a freed entry would break.
        case 4: case 5: effect->index = append_kind ? Append(effect) : ReuseOrAppend(effect); break;
        default: effect->index = Append(effect); break;
    }
    // UnregisterEffect lowers the same counter by kind, so kind must not change while the effect
    // is registered.
    if (KindCounted(effect->kind)) ++g_table.live[size_t(effect->kind)];
}

void UnregisterEffect(CEffect* effect) {
    if (!effect || !effect->registered()) return;
    effect->flags &= ~kEffectRegistered;
    int32_t i = effect->index;
    // The entry is freed only if it still holds this effect, so a stale index cannot clear another
    // effect's entry or put an index on the free list wrongly.
    if (i >= 0 && i < int32_t(g_table.entries.size()) && g_table.entries[size_t(i)] == effect) {
        g_table.entries[size_t(i)] = nullptr;
        g_table.free_indices.push_back(i);
    }
    if (KindCounted(effect->kind)) --g_table.live[size_t(effect->kind)];
}

bool UpdateEffects(double dt) {
    EffectCamera::Advance(dt);
    EffectCamera::Apply();
    g_frame_time = dt;
    // Effects appended during the loop wait for the next frame, while one that reuses a free entry
    // further on is still reached in this frame.
    int32_t n = int32_t(g_table.entries.size());
    for (int32_t i = 0; i < n; ++i) {
        // Re-read the entry each time: registrations during the loop grow the
        // array, and DeleteAllEffects inside an update may empty it.
        if (i >= int32_t(g_table.entries.size())) break;
        UpdateEffect(g_table.entries[size_t(i)]);
    }
    if (g_frame_time != 0) UpdateEffectSounds(g_frame_time);
    g_frame_time = 0;
    return true;
}

bool UpdateEffect(CEffect* effect) {
    if (!effect) return false;
    // A set mask bit lets its group run. A paused effect still gets its Update call, but with a
    // step of 0.
    double step = (effect->pause_group & g_pause_mask) ? g_frame_time : 0.0;
    if (effect->time < 0) {
        double t = effect->time + step;
        if (t < 0) {
            effect->time = t;
            return true;
        }
        effect->time = 0;
        // The part of the frame left after the delay becomes the step: time -0.01 with a step of
        // 0.016 leaves 0.006. An effect that has not started loses it on the next line and gets
        // its first Update at time 0 with a step of 0.
        step = t;
    }
    if (!effect->started()) step = 0;
    // A pause group of -1 contains this bit too, so effects made by such an effect also join the
    // linked group.
    if (effect->pause_group & kPauseGroupLinked) g_table.group2_updating = true;
    int32_t saved_volume = GetEffectSoundVolume();
    // The effect's own captured volume is in force during its Update, so sounds it plays and
    // effects it makes pick that up. The previous value is put back below.
    if (effect->sound_volume != saved_volume) SetEffectSoundVolume(effect->sound_volume);
    effect->time += step;
    bool goes_on = effect->Update(step);
    if (goes_on) {
        effect->flags |= kEffectStarted;
    } else if (effect->flags & kEffectUnregisterOnly) {
        UnregisterEffect(effect);
        // DrawEffect tests the started flag and not registration, so the owner can still have the
        // effect drawn through it.
        effect->flags |= kEffectStarted;
    } else {
        // From here on the pointer is dead; the lines below use only globals and locals.
        delete effect;
    }
    g_table.group2_updating = false;
    SetEffectSoundVolume(saved_volume);
    return goes_on;
}

bool DrawEffects(int32_t pass, uint32_t draw_mask, bool set_states, bool warm_up) {
    if (!KindCounted(pass)) return true;
    // Passes 2 and 5 also draw kind 3, so live effects of that kind alone are enough to run them.
    bool with_kind3 = pass == 2 || pass == 5;
    bool live = g_table.live[size_t(pass)] != 0 || (with_kind3 && g_table.live[3] != 0);
    if (g_table.entries.empty() || g_table.entries.size() == g_table.free_indices.size()) live = false;
    // With no effect live only a warm-up asks anything of the device.
    if (!live && !warm_up) return true;

    CD3DXInfo* view = live ? &EffectView() : nullptr;
    if (view) view->Prepare();
    D3DMATRIX world;
    // Drawing may change the world transform, so it is saved here and put back after the pass, if
    // it could be read.
    bool world_saved = SUCCEEDED(D3D_GetTransform(D3DTS_WORLD, &world));
    g_draw_pass = pass;
    g_draw_mask = draw_mask;
    // The pass's effects, then the warm-up of its billboard kind with the
    // pass's states (pass 4 draws its kind with two).
    auto DrawPass = [live, warm_up] {
        if (live) DrawAll();
        if (warm_up) WarmBillboardKind(g_draw_pass);
    };

    switch (pass) {
        case 0: {
            RenderStateGuard ref(D3DRS_ALPHAREF, 8, set_states);
            RenderStateGuard func(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL, set_states);
            RenderStateGuard test(D3DRS_ALPHATESTENABLE, TRUE, set_states);
            RenderStateGuard blend(D3DRS_ALPHABLENDENABLE, TRUE, set_states);
            RenderStateGuard src(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, set_states);
            RenderStateGuard dst(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, set_states);
            DrawPass();
            break;
        }
        case 1:
            // Kind 1 is swept twice, so a Draw of that kind must not rely on running once per
            // pass.
            DrawPass();
            DrawPass();
            break;
        case 2:
        case 5: {
            {
                // The doubled colour operation applies to pass 5 only. The inner braces end the
                // guard before kind 3 is drawn, so kind 3 gets the earlier state.
                TextureStageGuard op(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X, set_states && pass == 5);
                DrawPass();
            }
            // DrawEffect compares each kind with this global, so it must be 3 for the second sweep
            // and is set back afterwards.
            g_draw_pass = 3;
            DrawPass();
            g_draw_pass = pass;
            break;
        }
        case 4: {
            {
                // The first sweep uses the doubled colour operation; the guard ends with the inner
                // braces, and the second sweep runs with the earlier state.
                TextureStageGuard op(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X, set_states);
                DrawPass();
            }
            DrawPass();
            break;
        }
        case 7: {
            RenderStateGuard specular(D3DRS_SPECULARENABLE, FALSE, set_states);
            RenderStateGuard fog(D3DRS_FOGENABLE, FALSE, set_states);
            RenderStateGuard lighting(D3DRS_LIGHTING, FALSE, set_states);
            DrawPass();
            break;
        }
        default:
            DrawPass();
            break;
    }

    if (world_saved) D3D_SetTransform(D3DTS_WORLD, &world);
    if (view) view->EndFrame();
    return true;
}

void DrawEffect(CEffect* effect) {
    if (!effect || effect->time < 0 || !(effect->draw_mask & g_draw_mask) || effect->kind != g_draw_pass ||
        !effect->started())
        return;
    effect->Draw();
}

bool BeginEffectFrame() {
    EffectView().Prepare();
    ReapplyEffectLights();
    return true;
}

bool EndEffectFrame() {
    EffectView().EndFrame();
    return true;
}

CEffect* FindEffect(EffectHandle handle) {
    if (!handle || handle.index < 0 || handle.index >= int32_t(g_table.entries.size())) return nullptr;
    CEffect* e = g_table.entries[size_t(handle.index)];
    // With handle {3, 17}, once effect 17 is gone and effect 42 has taken entry 3, the serials
    // differ and the result is null.
    return e && e->serial == handle.serial ? e : nullptr;
}

// A stale handle yields null, and deleting null does nothing.
void DeleteEffect(EffectHandle handle) { delete FindEffect(handle); }

void DeleteAllEffects() {
    // A destructor may make a new effect (a closing fade): it can take an
    // entry the sweep has already passed, so the sweep runs again until no
    // entry is left (a bounded number of times, against destructors that
    // keep making effects).
    for (int sweep = 0; sweep < kDeleteAllSweeps; ++sweep) {
        bool deleted = false;
        for (size_t i = 0; i < g_table.entries.size(); ++i) {
            if (CEffect* e = g_table.entries[i]) {
                // The destructor sets this entry to null without shrinking the array, so the loop
                // index stays valid; the size is read on each turn because a destructor may
                // append. The unregister-only flag is not consulted, so such effects are deleted
                // too if still registered.
                delete e;
                deleted = true;
            }
        }
        if (!deleted) break;
    }
    g_table.entries.clear();
    g_table.free_indices.clear();
    g_table.live.fill(0);
    EffectView().ReleaseAllTarget();
    // Sounds are cleared after the sweeps, so anything destructors marked or changed is reset as
    // well.
    ClearEffectSounds();
    EffectCamera::Reset();
}

uint32_t GetEffectPauseMask() { return g_pause_mask; }
// Returns the new mask, not the old one; a caller that wants to restore the mask must read it
// first.
uint32_t SetEffectPauseMask(uint32_t mask) { return g_pause_mask = mask; }

int32_t EffectTableSize() { return int32_t(g_table.entries.size()); }
int32_t EffectFreeCount() { return int32_t(g_table.free_indices.size()); }
int32_t EffectLiveCount(int32_t kind) { return KindCounted(kind) ? g_table.live[size_t(kind)] : 0; }
// Checks the range but no serial, so the result is whatever effect holds the entry now.
CEffect* EffectAt(int32_t index) {
    return index >= 0 && index < int32_t(g_table.entries.size()) ? g_table.entries[size_t(index)] : nullptr;
}
int32_t CurrentDrawPass() { return g_draw_pass; }
uint32_t CurrentDrawMask() { return g_draw_mask; }
double EffectFrameTime() { return g_frame_time; }
bool EffectGroup2Updating() { return g_table.group2_updating; }
bool SetEffectGroup2Updating(bool on) {
    bool was = g_table.group2_updating;
    g_table.group2_updating = on;
    return was;
}
