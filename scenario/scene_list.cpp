/*
 * Keeps the scenario scene as one list of named entries, each made to hold a layer or a sprite,
 * and creates, finds, animates and sorts them. The creating functions first remove entries of the
 * same name, then append a new one once its picture has been built. Scripted changes are queued as
 * actions on the layer or sprite; UpdateScene sorts the list, walks the queues with the elapsed
 * time and drops entries whose remove action ran. A generation number ties this to the drawing:
 * handing out the mutable list, sorting it anew or moving something raises it, and an unchanged
 * number lets updates, sorts and redraws be skipped. Code that alters an entry through a pointer
 * it kept from earlier has to call NoteSceneChanged itself.
 */
#include "scenario/scene_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "contracts/scenario.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/checksums.h"
#include "foundation/system/clock.h"
#include "foundation/system/random.h"
#include "platform/win32/debug.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"

namespace scenario {

namespace {

// Scene names compare without regard to case, over their whole length.
bool same_scene_name(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
// An empty prefix matches every name.
bool has_prefix(const std::string& a, const char* prefix) {
    return strncasecmp(a.c_str(), prefix, std::strlen(prefix)) == 0;
}
// Null and empty names both fall back to BG, so a layer made without a name replaces the
// background.
const char* or_bg(const char* name) { return name && *name ? name : "BG"; }

// One shake step: offsets below the amplitudes in steps of 1/steps pixel,
// the sign of y drawn before the sign of x.
void shake_offsets(float amplitude_x, float amplitude_y, int steps, float* ox, float* oy) {
    *ox = float(global_random_below(int(std::fabs(amplitude_x * float(steps))))) / float(steps);
    *oy = float(global_random_below(int(std::fabs(amplitude_y * float(steps))))) / float(steps);
    // Both sign draws are made even when an offset is 0, so one step always makes four calls to
    // the shared generator, in a fixed order.
    if (global_random_below(2) == 0) *oy = -*oy;
    if (global_random_below(2) == 0) *ox = -*ox;
}

// Kinds whose first value is stored and read through value1.i; the rest use value1.f. This has to
// agree with the switches in RunLayerActions and RunSpriteActions, or a runner reads the member
// MakeAction did not set.
bool int_kind(int kind) {
    return kind == kActAlpha || kind == kActBlend || kind == kActAnimation || kind == kActPriority ||
           kind == kActSound || kind == kActColour;
}

// Erasing destroys the entry, whose destructor gives up the layer or sprite, so pointers to either
// must not be used afterwards.
void release_entry_at(SceneList& list, size_t i) { list.erase(list.begin() + ptrdiff_t(i)); }

// The list itself; scene_list() hands it out as a change, the update and the
// drawing read it through here.
SceneList& the_list() {
    static SceneList list;
    return list;
}

// Starts above the 0 that SortScene and SceneRest begin with, so the first sort and the first
// update are not mistaken for repeats.
uint64_t g_generation = 1;

// Where the last walk of the update left the scene: at rest when no entry
// had actions, a shake or a scroll, so that until the next change a walk
// would change nothing (but the shake clocks, which `resting_seconds` keeps
// for the next walk).
struct SceneRest {
    // The flag counts only while `generation` still equals the scene's number, so a change ends
    // the rest without anyone clearing it.
    bool resting = false;
    uint64_t generation = 0;
    double view_scale = 0;
    double resting_seconds = 0;
};
SceneRest g_rest;

// Appends an entry that takes ownership of a layer or a sprite.
SceneEntry& append_entry(int kind, int priority, const char* name) {
    // The entry is appended with neither layer nor sprite; the caller sets one right after. The
    // reference stays good when the list grows or is sorted, because the list holds pointers and
    // the entry itself does not move.
    auto e = std::make_unique<SceneEntry>();
    e->kind = kind;
    e->priority = priority;
    e->name = name;
    SceneList& list = scene_list();
    list.push_back(std::move(e));
    return *list.back();
}

// A screen-space strip of four vertices from (-0.5, -0.5) to (w - 0.5, h - 0.5).
HRESULT make_quad(CLayer* layer, float w, float h, float u1, float v1, D3DCOLOR colour) {
    // Corners run top left, top right, bottom left, bottom right. The rule coordinates in the
    // drawing rely on this order: bit 0 of the index picks the right side, bit 1 the bottom. The
    // half pixel shift lines texels up with pixel centres in Direct3D 9.
    PlaneVertex q[4] = {
        {-0.5f, -0.5f, 0.1f, 1.0f, colour, 0, 0},
        {w - 0.5f, -0.5f, 0.1f, 1.0f, colour, u1, 0},
        {-0.5f, h - 0.5f, 0.1f, 1.0f, colour, 0, v1},
        {w - 0.5f, h - 0.5f, 0.1f, 1.0f, colour, u1, v1},
    };
    layer->color = colour;
    return layer->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, q, 4, 0, D3DPOOL_SYSTEMMEM);
}

// Replaces the top byte and keeps red, green and blue; values outside 0 to 255 are clamped rather
// than spilling over.
void set_colour_alpha(D3DCOLOR* c, int alpha) { *c = (*c & 0x00FFFFFFu) | (uint32_t(std::clamp(alpha, 0, 255)) << 24); }

// Blends each of the four bytes on its own, alpha included, and drops the fraction: from 0 to 255
// at p 0.5 gives 127.
D3DCOLOR lerp_colour(uint32_t from, uint32_t to, float p) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int a = int((from >> s) & 0xFF), b = int((to >> s) & 0xFF);
        out |= uint32_t(std::clamp(int(float(a) + float(b - a) * p), 0, 255)) << s;
    }
    return out;
}

float lerp(float a, float b, float p) { return a + (b - a) * p; }

// Mode 0 overwrites, 1 blends by alpha, 2 adds light scaled by alpha, 3 darkens the target by the
// inverse of the source colour, and 4 multiplies the target by its own inverse. Other modes leave
// the layer's blending as it was.
void blend_of_mode(int mode, CLayer* layer) {
    static const D3DBLEND table[5][2] = {{D3DBLEND_ONE, D3DBLEND_ZERO},
                                         {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                         {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                         {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                                         {D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR}};
    if (mode < 0 || mode > 4) return;
    layer->src_blend = table[mode][0];
    layer->dest_blend = table[mode][1];
}

// The queue walk shared by layers and sprites: calls
// `apply(action, p, take_start)` for each running action and says whether the
// entry stays (false: a remove action ran).
template <class Apply>
int walk_queue(std::vector<SceneAction>& actions, double dt, Apply apply) {
    // Actions run in list order, and several can run in one walk until one that blocks is still
    // running. Finished ones stay in the list with their running flag cleared, so that a later
    // restart action can set them going again; the list is emptied when nothing runs any more.
    bool any_running = false;
    for (size_t i = 0; i < actions.size(); ++i) {
        SceneAction& a = actions[i];
        const float p = ActionProgress(a, dt);
        if (a.flags & kActionRunning) {
            // The flag goes before the action is applied, so the last step still runs with p 1 and
            // lands on the target.
            if (p == 1.0f) a.flags &= ~kActionRunning;
            // Start values are read when the action begins: at p 0, at once for an action without
            // duration, or when skipping returned 1 before the action had ever started. Later
            // steps must keep them, or the movement would be measured from its own result.
            const bool take_start = p == 0.0f || a.duration == 0 || !a.started;
            // Acts as soon as the walk reaches it, whatever its own duration; what delays it is a
            // blocking action earlier in the list.
            if (a.kind == kActRemove) return 0;
            // Sets every action running again, itself included, and rewinds them through the
            // negative time step. The walk ends here, so the loop begins anew at the next update
            // instead of spinning within this one.
            if (a.kind == kActRestart) {
                for (SceneAction& r : actions) {
                    r.flags |= kActionRunning;
                    ActionProgress(r, -1.0);
                }
                return 1;
            }
            apply(a, p, take_start);
        }
        any_running |= (a.flags & kActionRunning) != 0;
        // Whatever stands behind a blocking action waits: its clock does not advance either. The
        // break leaves any_running true, so the waiting actions are not cleared below.
        if ((a.flags & kActionBlocking) && (a.flags & kActionRunning)) break;
    }
    if (!any_running) actions.clear();
    return 1;
}

// Mode 0 replaces the queue, 1 puts the new actions ahead of the waiting ones, and other values
// append them. The caller's vector is left empty in each case and can be filled again.
void take_queue(std::vector<SceneAction>& queue, std::vector<SceneAction>& actions, int mode) {
    if (mode == 0) {
        queue = std::move(actions);
    } else if (mode == 1) {
        queue.insert(queue.begin(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    } else {
        queue.insert(queue.end(), std::make_move_iterator(actions.begin()), std::make_move_iterator(actions.end()));
    }
    actions.clear();
}

// Negative means there is no earlier clock reading to measure from.
double g_last_update_clock = -1;

}  // namespace

// The scene updates and draws its layers itself.
CLayer::CLayer() { LeaveFrameWalks(); }
CLayer::~CLayer() { actions.clear(); }
CSprite::~CSprite() {
    actions.clear();
    entry_name.clear();
}

// The entry holds one reference each on its layer, transition and rule, and owns its sprite
// outright. Taking an entry out of the list is therefore all it takes to free them.
SceneEntry::~SceneEntry() {
    if (layer) layer->Release();
    if (sprite) delete sprite;
    if (transition) transition->Release();
    if (rule) rule->Release();
}

// Each call counts as a change, even if the caller only looks, because the caller may write
// through what it gets. Code that merely reads every frame should use scene_entries(), or the
// scene is never at rest and its kept picture is never reused.
SceneList& scene_list() {
    ++g_generation;
    return the_list();
}

const SceneList& scene_entries() { return the_list(); }

uint64_t scene_generation() { return g_generation; }

void NoteSceneChanged() { ++g_generation; }

// Any later raise of the generation makes this false by itself.
bool SceneResting() { return g_rest.resting && g_rest.generation == g_generation; }

std::string& last_layer_name() {
    static std::string name = "BG";
    return name;
}

// An interval of 0 means no live capture. UpdateScene advances the clock; DrawScenarioScene takes
// whole intervals off it when it copies the back buffer, and sets the interval to 0 when the named
// layer is gone.
LiveCapture& live_capture() {
    static LiveCapture c;
    return c;
}

// While the shell has no positive view scale, the defaults of SceneView are returned.
SceneView scene_view() {
    const shell::ShellState& s = shell::shell_state();
    SceneView v;
    if (s.view_scale > 0) {
        v.scale = s.view_scale;
        v.rect = s.view_rect;
    }
    return v;
}

// ---- lookups

void RemoveSceneEntries(const char* name) {
    // Null removes everything, a plain name removes its entries, and a leading asterisk turns the
    // choice round: "*BG" removes all entries except those named BG.
    SceneList& list = scene_list();
    std::erase_if(list, [name](const std::unique_ptr<SceneEntry>& e) {
        if (!name) return true;
        if (name[0] == '*') return !same_scene_name(e->name, name + 1);
        return same_scene_name(e->name, name);
    });
}

// Matches the start of a name and returns the first hit in list order, so "BG" also finds "BG2" if
// that comes earlier. The layer and sprite lookups below compare whole names instead.
SceneEntry* FindSceneEntry(const char* prefix) {
    if (!prefix) return nullptr;
    for (auto& e : scene_list())
        if (has_prefix(e->name, prefix)) return e.get();
    return nullptr;
}

// The pointer is borrowed: no reference is added, and it lasts only as long as the entry or
// another holder keeps the layer.
CLayer* FindLayer(const char* name) {
    if (!name) return nullptr;
    for (auto& e : scene_list())
        if (e->layer && same_scene_name(e->name, name)) return e->layer;
    return nullptr;
}

CSprite* FindSceneSprite(const char* name) {
    if (!name) return nullptr;
    for (auto& e : scene_list())
        if (e->sprite && same_scene_name(e->name, name)) return e->sprite;
    return nullptr;
}

// The null test matters because sprite entries have a null layer and would otherwise match a null
// argument.
SceneEntry* FindEntryOfLayer(const CLayer* layer) {
    for (auto& e : scene_list())
        if (layer && e->layer == layer) return e.get();
    return nullptr;
}

// ---- creation

HRESULT CaptureLayer(const char* name, const char* source, int priority, float scale) {
    name = or_bg(name);
    // The scale comes from scripts: one that gives no texture size is refused
    // before anything changes.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        // The negated comparison also catches NaN, which is not greater than 0; isfinite then
        // catches infinity.
        log_printf("%s: %s: refused scale %g.", "CaptureLayer", name, double(scale));
        return E_INVALIDARG;
    }
    // The old entry goes before the source is looked up, so a layer cannot be captured into its
    // own name. On a later failure no entry of this name is left.
    RemoveSceneEntries(name);
    IDirect3DDevice9* device = D3D_CurrentDevice();
    if (!device) return E_FAIL;
    IDirect3DSurface9* from = nullptr;
    HRESULT hr;
    if (source) {
        CLayer* src = FindLayer(source);
        // A missing source returns 1, which SUCCEEDED accepts although no layer is made.
        if (!src || !src->texture || !src->texture->plain()) return 1;
        hr = src->texture->plain()->GetSurfaceLevel(0, &from);
    } else {
        hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &from);
    }
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc{};
    hr = from->GetDesc(&desc);
    auto* layer = new CLayer;
    // The limit is tested before the conversion, since turning a float too large for UINT into one
    // is undefined. A width of 1280 at scale 0.5 gives 640; at scale 16 it gives 20480, becomes 0
    // and is refused below, as is a size that rounds down to 0.
    constexpr float kLargest = 16384.0f;  // no texture is wider or taller
    const float fw = float(desc.Width) * scale, fh = float(desc.Height) * scale;
    const UINT w = fw < kLargest ? UINT(fw) : 0, h = fh < kLargest ? UINT(fh) : 0;
    if (SUCCEEDED(hr)) hr = (w && h) ? S_OK : E_INVALIDARG;
    // A 16-bit texture when the device can fill one from the source, else
    // one of the source's format.
    D3DTexture* texture = nullptr;
    // Each format starts from the result reached before the loop, so a failure with the first does
    // not stop the second from being tried.
    const HRESULT checked = hr;
    for (D3DFORMAT format : {D3DFMT_R5G6B5, desc.Format}) {
        hr = checked;
        if (FAILED(hr)) break;
        // Frees the texture of the failed attempt before its pointer is reused.
        if (texture) texture->Release();
        texture = nullptr;
        hr = D3D_CreateTexture(&texture, w, h, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT);
        IDirect3DSurface9* to = nullptr;
        if (SUCCEEDED(hr)) hr = texture->plain() ? texture->plain()->GetSurfaceLevel(0, &to) : E_FAIL;
        if (SUCCEEDED(hr))
            hr = device->StretchRect(from, nullptr, to, nullptr, scale == 1.0f ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        if (to) to->Release();
        if (SUCCEEDED(hr)) break;
    }
    from->Release();
    if (FAILED(hr)) log_printf("%s: %s: capture failed (0x%08X).", "CaptureLayer", name, unsigned(hr));
    if (SUCCEEDED(hr)) {
        layer->SetTexture(texture);
        hr = make_quad(layer, float(w), float(h), 1.0f, 1.0f, 0xFFFFFFFFu);
    }
    if (texture) texture->Release();
    if (FAILED(hr)) {
        layer->Release();
        return hr;
    }
    SceneEntry& e = append_entry(0, priority, name);
    e.layer = layer;
    layer->SetName(name);
    layer->texture->SetName(name);
    layer->width = w, layer->height = h;
    // The origin is the picture's centre and is put at the centre of the view: a view from 0 to
    // 1280 places x at 640. The base position is set alongside, since shaking swings about it and
    // returns to it.
    layer->origin_x = float(w) / 2, layer->origin_y = float(h) / 2;
    const SceneView v = scene_view();
    layer->x = layer->base_x = std::round(float(v.rect.left + v.rect.right) / 2);
    layer->y = layer->base_y = std::round(float(v.rect.top + v.rect.bottom) / 2);
    layer->PlaneFlags |= kPlanePositionDirty;
    return S_OK;
}

// A file name beginning with '#' names an existing layer to copy; anything else is loaded as a
// picture. The repeat factors apply to loaded pictures only, as a copy takes over the source's
// vertices.
HRESULT CreatePictureLayer(int kind, const char* name, const char* file, int priority, float repeat_x,
                           float repeat_y) {
    name = or_bg(name);
    RemoveSceneEntries(name);
    if (!file) return E_FAIL;
    auto* layer = new CLayer;
    HRESULT hr;
    if (file[0] == '#') {
        // Entries called `name` are already gone here, so a layer cannot be copied onto its own
        // name.
        CLayer* src = FindLayer(file + 1);
        if (!src) {
            layer->Release();
            return E_FAIL;
        }
        // The copy shares the source's texture but not its queued actions. Shake, scroll and
        // placement are carried over, so the two look alike until something is queued on either.
        layer->SetTexture(src->texture);
        if (src->texture) layer->width = src->texture->image_width, layer->height = src->texture->image_height;
        layer->origin_x = src->origin_x, layer->origin_y = src->origin_y;
        layer->x = src->x, layer->y = src->y, layer->z = 0;
        layer->scale_x = src->scale_x, layer->scale_y = src->scale_y;
        layer->rotation = src->rotation;
        layer->color = src->color;
        layer->filter = src->filter;
        layer->src_blend = src->src_blend, layer->dest_blend = src->dest_blend;
        layer->shake_x = src->shake_x, layer->shake_y = src->shake_y;
        layer->base_x = src->base_x, layer->base_y = src->base_y;
        layer->shake_timer = src->shake_timer;
        layer->scroll_u = src->scroll_u, layer->scroll_v = src->scroll_v;
        layer->unit_scale = src->unit_scale;
        // The vertices are copied as they stand, with texture coordinates already scrolled. A
        // source without vertices has nothing to show and makes the copy fail.
        hr = src->vertex_count ? layer->CreateVB(src->primitive_type, src->fvf, src->vertices.data(), src->vertex_count, 0,
                                                 D3DPOOL_SYSTEMMEM)
                               : E_FAIL;
    } else {
        const resource_path_t path = resource_path_t::from_key(22, file);
        D3DTexture* texture = nullptr;
        hr = path.empty() ? E_INVALIDARG
                          : D3D_CreateTextureFromFile(path, &texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, 1);
        if (SUCCEEDED(hr)) {
            layer->SetTexture(texture);
            // The layer keeps the texture from here on, which the size reads below depend on.
            texture->Release();
            const SceneView v = scene_view();
            layer->width = texture->image_width, layer->height = texture->image_height;
            // Whole-number division keeps the origin on a pixel: 641 wide gives 320, not 320.5.
            // RunLayerActions picks point filtering only for whole origins.
            layer->origin_x = float(layer->width / 2), layer->origin_y = float(layer->height / 2);
            layer->x = layer->base_x = float(v.rect.left + int(layer->width) / 2);
            layer->y = layer->base_y = float(v.rect.top + int(layer->height) / 2);
            // Pictures of kind 1 keep their own size; the others grow with the view.
            const float view = kind == 1 ? 1.0f : float(v.scale);
            // Textures can be larger than the picture in them: 800 pixels in a texture of 1024 end
            // at 0.78125. A repeat of 2 doubles both this coordinate and the quad, and the
            // drawing's wrap addressing fills the rest.
            const float u1 = texture->texture_width ? float(layer->width) / float(texture->texture_width) * repeat_x : 1;
            const float v1 = texture->texture_height ? float(layer->height) / float(texture->texture_height) * repeat_y : 1;
            hr = make_quad(layer, float(layer->width) * repeat_x * view, float(layer->height) * repeat_y * view, u1, v1,
                           layer->color);
        }
    }
    // Nothing is in the list yet, so releasing the layer here is the whole clean-up.
    if (FAILED(hr)) {
        layer->Release();
        return hr;
    }
    SceneEntry& e = append_entry(kind, priority, name);
    e.layer = layer;
    layer->SetName(name);
    layer->PlaneFlags |= kPlanePositionDirty;
    return S_OK;
}

// The quad is built in scaled pixels while the layer records the unscaled size: width 100 at view
// scale 1.5 draws 150 wide and stores 100. Negative sizes are stored as 0, since the fields are
// unsigned.
HRESULT CreateColorLayer(const char* name, D3DCOLOR colour, int priority, int width, int height) {
    name = or_bg(name);
    RemoveSceneEntries(name);
    auto* layer = new CLayer;
    const SceneView v = scene_view();
    HRESULT hr = make_quad(layer, float(width * v.scale), float(height * v.scale), 1.0f, 1.0f, colour);
    if (FAILED(hr)) {
        layer->Release();
        return hr;
    }
    layer->width = UINT(std::max(width, 0)), layer->height = UINT(std::max(height, 0));
    layer->x = layer->base_x = float(v.rect.left);
    layer->y = layer->base_y = float(v.rect.top);
    layer->PlaneFlags |= kPlanePositionDirty;
    SceneEntry& e = append_entry(0, priority, name);
    e.layer = layer;
    layer->SetName(name);
    return S_OK;
}

CSprite* CreateSceneSprite(const char* name, const char* file, int priority) {
    if (!name) name = "";  // a null name must not remove every entry
    RemoveSceneEntries(name);
    if (!file) return nullptr;
    auto* sprite = new CSprite;
    bool ok;
    if (file[0] == '#') {
        CSprite* src = FindSceneSprite(file + 1);
        ok = src && src->CopyTo(sprite) != nullptr;
    } else {
        ok = sprite->Load(file, 1);
    }
    if (!ok) {
        delete sprite;
        return nullptr;
    }
    // A new sprite starts hidden, and DrawScene skips it until something sets the flag.
    sprite->flags &= ~kSpriteVisible;
    const SceneView v = scene_view();
    sprite->scale[0] = sprite->scale[1] = float(v.scale);
    sprite->filter = v.scale == 1.0 ? 1 : 2;
    // The sprite carries its entry's name as well, because its actions have only the sprite at
    // hand when they look up the entry or report a move.
    sprite->entry_name = name;
    SceneEntry& e = append_entry(2, priority, name);
    e.sprite = sprite;
    return sprite;
}

// Draws the scene, copies the back buffer into a layer named FADE and lets it fade out over
// whatever the script builds next. The drawing comes first, so a FADE layer still in the scene is
// part of the new picture before CaptureLayer removes it.
bool CrossFadeSnapshot(float seconds) {
    DrawScene(1.0f, true);
    if (FAILED(CaptureLayer("FADE", nullptr, 0, 1.0f))) return false;
    SceneEntry* e = nullptr;
    for (auto& it : scene_list())
        if (same_scene_name(it->name, "FADE")) e = it.get();
    if (!e || !e->layer) return false;
    // Entries are drawn in rising priority, so 199 puts the snapshot over everything with a lower
    // one.
    e->priority = 199;
    // With a positive time the alpha action blocks, and the remove action waits until alpha has
    // reached 0. With 0 seconds both run in the same walk and the layer goes at once.
    std::vector<SceneAction> actions{MakeAction(kActAlpha, 0, 0, seconds, 0), MakeAction(kActRemove, 0, 0, 0, 0)};
    AddLayerActions(e->layer, actions, 2);
    return true;
}

// ---- actions

SceneAction MakeAction(int kind, double value1, float value2, double duration, int easing) {
    // The sign of the duration chooses how the action shares the queue: 2 runs for two seconds and
    // holds back those behind it, -2 also runs for two seconds but lets them run alongside.
    SceneAction a;
    a.kind = kind;
    // Going through 64 bits keeps colours whole: 0xFF000000 arrives as 4278190080, too large for
    // int32_t, and wraps to the same 32 bits. lerp_colour later reads them back as unsigned.
    if (int_kind(kind)) a.value1.i = int32_t(uint32_t(int64_t(value1)));
    else a.value1.f = float(value1);
    a.value2.f = value2;
    a.flags = kActionRunning | (duration > 0 ? kActionBlocking : 0);
    a.duration = std::fabs(duration);
    a.easing = easing;
    // Counted when the action is made, not when it runs, and whether or not it blocks.
    scenario_state().replaySkippedTime += a.duration;
    return a;
}

SceneAction MakeActionInt(int kind, double value1, int32_t value2, double duration, int easing) {
    SceneAction a = MakeAction(kind, value1, 0, duration, easing);
    // Written after MakeAction, which has just stored a float 0 in value2.
    a.value2.i = value2;
    return a;
}

SceneAction MakeAction() { return SceneAction{}; }

// Returns how far the action has come, from 0 to 1, and advances its clock. A negative dt rewinds
// it. The first call after that returns 0 without using up dt, so an action begins exactly at its
// start values.
float ActionProgress(SceneAction& a, double dt) {
    // Tested first, so these cases leave `started` as it is; walk_queue looks at that to decide
    // whether start values are still to be taken.
    if (a.duration == 0 || scenario_state().skipActive) return 1.0f;
    if (dt < 0) {
        a.started = false;
        return 0.0f;
    }
    if (!a.started) {
        a.started = true;
        a.elapsed = 0;
        return 0.0f;
    }
    // The minimum makes the clock stop at exactly the duration, which is what lets the equality
    // test below hold.
    a.elapsed = std::min(a.elapsed + dt, a.duration);
    if (a.elapsed == a.duration) return 1.0f;
    const float t = float(a.elapsed / a.duration);
    if (a.easing == 0) return t;
    // Positive easing starts slowly and negative starts fast, both still running from 0 to 1. At t
    // 0.5, easing 1 gives d 0.5 and a result of 1/3; easing -1 gives d 2 and 2/3. Easing 0 has to
    // leave earlier, as d would be 1 and the last division would be by zero.
    const float d = a.easing < 0 ? 1.0f - float(a.easing) : 1.0f / (float(a.easing) + 1.0f);
    return 1.0f - (d / ((d - 1.0f) * t + 1.0f) - 1.0f) / (d - 1.0f);
}

// With a null layer the caller's actions are left where they are; otherwise they are taken over.
void AddLayerActions(CLayer* layer, std::vector<SceneAction>& actions, int mode) {
    if (!layer) return;
    for (const SceneAction& a : actions)
        if (a.kind == kActMoveTo || a.kind == kActMoveBy) layer->stand_position = 1;
    take_queue(layer->actions, actions, mode);
}

void AddSpriteActions(CSprite* sprite, std::vector<SceneAction>& actions, int mode) {
    if (sprite) take_queue(sprite->actions, actions, mode);
}

// Runs the queue first, then shake, scroll and the choice of filter, so these work on this step's
// values. Returns 0 when a remove action ran; the rest is then skipped and UpdateScene drops the
// entry.
int RunLayerActions(CLayer* L, double dt) {
    bool moving = false;
    const int keep = walk_queue(L->actions, dt, [&](SceneAction& a, float p, bool take_start) {
        switch (a.kind) {
        case kActOrigin:
            if (take_start) a.start1.f = L->origin_x, a.start2.f = L->origin_y;
            // An origin set at once takes the position along by the same distance: from 100 to 150
            // at unit scale 1, x moves by 50. A gradual change leaves the position alone.
            if (a.duration == 0) {
                const float dx = (a.value1.f - a.start1.f) * L->unit_scale, dy = (a.value2.f - a.start2.f) * L->unit_scale;
                L->x += dx, L->y += dy, L->base_x += dx, L->base_y += dy;
            }
            L->origin_x = lerp(a.start1.f, a.value1.f, p);
            L->origin_y = lerp(a.start2.f, a.value2.f, p);
            break;
        case kActMoveTo:
        case kActMoveBy: {
            // A relative move is measured from the start taken once: from 100 by 50 passes 125
            // halfway and ends at 150.
            if (take_start) a.start1.f = L->x, a.start2.f = L->y;
            const float tx = a.kind == kActMoveTo ? a.value1.f : a.start1.f + a.value1.f;
            const float ty = a.kind == kActMoveTo ? a.value2.f : a.start2.f + a.value2.f;
            L->x = L->base_x = lerp(a.start1.f, tx, p);
            L->y = L->base_y = lerp(a.start2.f, ty, p);
            L->z = 0;
            if (a.duration != 0) moving = true;
            break;
        }
        case kActAlpha:
            if (take_start) a.start1.i = int(L->color >> 24);
            set_colour_alpha(&L->color, int(float(a.start1.i) + float(a.value1.i - a.start1.i) * p));
            L->PlaneFlags |= kPlaneAlphaDirty;
            break;
        case kActScale:
            // Action values leave out unit_scale, which the layer's own scale includes: a target
            // of 2 at unit scale 1.5 ends at 3.
            if (take_start) a.start1.f = L->scale_x / L->unit_scale, a.start2.f = L->scale_y / L->unit_scale;
            L->scale_x = lerp(a.start1.f, a.value1.f, p) * L->unit_scale;
            L->scale_y = lerp(a.start2.f, a.value2.f, p) * L->unit_scale;
            break;
        case kActRotate:
            // Scripts give degrees and the layer holds radians, hence the two conversion factors.
            if (take_start) a.start1.f = L->rotation * 57.295776f;
            L->rotation = lerp(a.start1.f, a.value1.f, p) * 0.017453292f;
            break;
        case kActShake:
            if (take_start) a.start1.f = L->shake_x, a.start2.f = L->shake_y;
            L->shake_x = lerp(a.start1.f, a.value1.f, p);
            L->shake_y = lerp(a.start2.f, a.value2.f, p);
            // Fading a shake to 0 ends in start + (0 - start), which is exactly 0, so the test
            // holds and the layer returns to its base instead of staying at the last random
            // offset.
            if (L->shake_x == 0 && L->shake_y == 0) L->x = L->base_x, L->y = L->base_y, L->z = 0;
            break;
        case kActBlend: blend_of_mode(a.value1.i, L); break;
        case kActPriority:
            // The new priority shows after the next SortScene; the list is not reordered during
            // the walk.
            if (SceneEntry* e = FindEntryOfLayer(L)) e->priority = a.value1.i;
            break;
        case kActScroll:
            if (take_start) a.start1.f = L->scroll_u, a.start2.f = L->scroll_v;
            L->scroll_u = lerp(a.start1.f, a.value1.f, p);
            L->scroll_v = lerp(a.start2.f, a.value2.f, p);
            break;
        case kActSound: neighbours().PlaySceneSound(a.text.c_str(), a.value1.i - 10000); break;
        case kActColour:
            if (take_start) a.start1.i = int32_t(L->color);
            L->color = lerp_colour(uint32_t(a.start1.i), uint32_t(a.value1.i), p);
            L->PlaneFlags |= kPlaneColorDirty;
            break;
        default: break;
        }
    });
    if (!keep) return 0;
    if (L->scale_x != 1 || L->scale_y != 1 || L->rotation != 0) moving = true;
    // Shaking about the base position in steps of 1/100 pixel.
    L->shake_timer += dt;
    // At most one new offset is made per call, however much time passed, and the loop keeps the
    // part below a sixtieth: 0.04 seconds leave about 0.0067.
    if ((L->shake_x != 0 || L->shake_y != 0) && L->shake_timer >= 1.0 / 60) {
        float ox, oy;
        shake_offsets(L->shake_x, L->shake_y, 100, &ox, &oy);
        L->x = L->base_x + ox, L->y = L->base_y + oy, L->z = 0;
        while (L->shake_timer > 1.0 / 60) L->shake_timer -= 1.0 / 60;
    }
    const bool scrolling = L->scroll_u != 0 || L->scroll_v != 0;
    // The texture coordinates start at byte 20, after four position floats and the colour, and
    // take 8 bytes, so a vertex needs at least 28 bytes to have them.
    if (scrolling && L->vertex_count && L->stride >= 28) {
        auto coord = [L](UINT i, int which) -> float* {
            return reinterpret_cast<float*>(L->vertices.data() + size_t(i) * L->stride + 20 + 4 * which);
        };
        const float speed[2] = {L->scroll_u, L->scroll_v};
        for (int c = 0; c < 2; ++c) {
            float lo = 1e30f, hi = -1e30f;
            for (UINT i = 0; i < L->vertex_count; ++i) {
                float* t = coord(i, c);
                *t += float(speed[c] * dt);
                lo = std::min(lo, *t), hi = std::max(hi, *t);
            }
            // Once all coordinates of an axis lie beyond 1 or below -1, whole units are taken off
            // so they do not grow without end. From 1.25 and 2.25 they become 0.25 and 1.25, which
            // looks the same with wrap addressing.
            float shift = 0;
            if (hi < -1) shift = std::trunc(hi);
            else if (lo > 1) shift = std::trunc(lo);
            if (shift != 0)
                for (UINT i = 0; i < L->vertex_count; ++i) *coord(i, c) -= shift;
        }
        L->Retransform();
    }
    // Only a layer whose placement moved is transformed again: writing its
    // vertices makes the frame one of its own, where an unchanged page's
    // frame is otherwise shown again as it is.
    if (L->PlacementChanged()) L->PlaneFlags |= kPlanePositionDirty;
    const SceneView v = scene_view();
    // Point sampling is kept for a layer that stands still at its own size on whole-pixel origins;
    // otherwise linear filtering smooths the steps between pixels.
    const bool point = !moving && !scrolling && v.scale == 1.0 && L->scale_x == 1 && L->scale_y == 1 &&
                       L->rotation == 0 && L->origin_x == std::floor(L->origin_x) &&
                       L->origin_y == std::floor(L->origin_y);
    L->filter = point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    return 1;
}

// The sprite counterpart of RunLayerActions. Origin, rotation and scroll actions have no case
// here: they take up their time in the queue without changing the sprite.
int RunSpriteActions(CSprite* S, double dt) {
    const SceneView v = scene_view();
    const int keep = walk_queue(S->actions, dt, [&](SceneAction& a, float p, bool take_start) {
        switch (a.kind) {
        case kActMoveTo:
        case kActMoveBy: {
            if (take_start) a.start1.f = S->position[0], a.start2.f = S->position[1];
            const float tx = a.kind == kActMoveTo ? a.value1.f : a.start1.f + a.value1.f;
            const float ty = a.kind == kActMoveTo ? a.value2.f : a.start2.f + a.value2.f;
            S->position[0] = S->base_x = lerp(a.start1.f, tx, p);
            S->position[1] = S->base_y = lerp(a.start2.f, ty, p);
            // Reported at every step of the move, the last included.
            later().SceneSpriteMoved(S->entry_name.c_str());
            break;
        }
        case kActAlpha: {
            if (take_start) a.start1.i = int(S->color >> 24);
            D3DCOLOR c = S->color;
            set_colour_alpha(&c, int(float(a.start1.i) + float(a.value1.i - a.start1.i) * p));
            S->color = c;
            break;
        }
        case kActColour:
            if (take_start) a.start1.i = int32_t(S->color);
            S->color = lerp_colour(uint32_t(a.start1.i), uint32_t(a.value1.i), p);
            break;
        case kActScale:
            if (take_start) a.start1.f = S->scale[0], a.start2.f = S->scale[1];
            // The sprite's scale already includes the view scale, so only the target is
            // multiplied: target 1 in a view of 1.5 ends at 1.5.
            S->scale[0] = lerp(a.start1.f, a.value1.f * float(v.scale), p);
            S->scale[1] = lerp(a.start2.f, a.value2.f * float(v.scale), p);
            break;
        case kActShake:
            if (take_start) {
                a.start1.f = S->shake_x, a.start2.f = S->shake_y;
                // The resting position is taken as the shake begins, so that the sprite can return
                // to it.
                S->base_x = S->position[0], S->base_y = S->position[1];
            }
            S->shake_x = lerp(a.start1.f, a.value1.f, p);
            S->shake_y = lerp(a.start2.f, a.value2.f, p);
            if (S->shake_x == 0 && S->shake_y == 0) S->position[0] = S->base_x, S->position[1] = S->base_y;
            break;
        case kActBlend: S->blend_kind = a.value1.i; break;
        case kActAnimation: S->SetAnimation(a.text.c_str(), a.value1.i ? 25 : 9, 0); break;
        case kActPriority:
            if (SceneEntry* e = FindSceneEntry(S->entry_name.c_str())) e->priority = a.value1.i;
            break;
        case kActSound: neighbours().PlaySceneSound(a.text.c_str(), a.value1.i - 10000); break;
        default: break;
        }
    });
    if (!keep) return 0;
    S->shake_timer += dt;
    if ((S->shake_x != 0 || S->shake_y != 0) && S->shake_timer >= 1.0 / 60) {
        float ox, oy;
        // One step per pixel, so sprites shake by whole pixels: an amplitude of 4 gives 0 to 3
        // either way, where layers move in hundredths.
        shake_offsets(S->shake_x, S->shake_y, 1, &ox, &oy);
        S->position[0] = S->base_x + ox, S->position[1] = S->base_y + oy;
        while (S->shake_timer > 1.0 / 60) S->shake_timer -= 1.0 / 60;
    }
    S->filter = (v.scale != 1.0 || S->scale[0] != 1 || S->scale[1] != 1) ? 2 : 1;
    return 1;
}

// ---- the list

void SortScene() {
    // Taken without going through scene_list(), which would count the sort itself as a change
    // every frame.
    SceneList& list = the_list();
    // Nothing in the scene changed since the last sort.
    static uint64_t sorted_generation = 0;
    if (sorted_generation == g_generation) return;
    sorted_generation = g_generation;
    // The order depends only on the entries' order, priorities and layers'
    // x: a list the last sort left with none of them changed stays as it is
    // (the drawing and the update sort every frame).
    struct Sorted {
        // Serves as an identity only and is not followed, so it does no harm when the entry has
        // been destroyed since.
        const SceneEntry* entry;
        int priority;
        bool layer;
        float x;
        bool operator==(const Sorted&) const = default;
    };
    static std::vector<Sorted> last;
    auto key = [](const SceneEntry& e) { return Sorted{&e, e.priority, e.layer != nullptr, e.layer ? e.layer->x : 0}; };
    bool same = last.size() == list.size();
    for (size_t i = 0; same && i < list.size(); ++i) same = key(*list[i]) == last[i];
    if (same) return;
    // A merge sort that takes from the right half only when its entry must
    // come before the left one, so equal entries keep their order. The
    // comparison (x only between two layers) is not transitive, which a
    // library sort may not be given; this one is well defined for any.
    auto before = [](const SceneEntry& a, const SceneEntry& b) {
        // Lower priorities come first and are drawn underneath; at equal priority the layer with
        // the larger x comes first. With layers at x 10 and 20 and a sprite, the sprite ties with
        // both although the layers are ordered, which is why the relation is not transitive.
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.layer && b.layer && a.layer->x > b.layer->x;
    };
    SceneList scratch(list.size());
    // Sorted runs double in length with each pass, so five entries take three passes. The min
    // calls cut short the last run, whose right half may be empty.
    for (size_t width = 1; width < list.size(); width *= 2) {
        for (size_t lo = 0; lo < list.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, list.size()), hi = std::min(lo + 2 * width, list.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) scratch[k++] = before(*list[j], *list[i]) ? std::move(list[j++]) : std::move(list[i++]);
            while (i < mid) scratch[k++] = std::move(list[i++]);
            while (j < hi) scratch[k++] = std::move(list[j++]);
        }
        // After each pass the merged order is in scratch and the list holds emptied pointers, so
        // the two change places.
        list.swap(scratch);
    }
    // Remembered in the final order, which is what the next call compares against. The raised
    // number is stored as sorted too, so the sort does not set off another one.
    last.clear();
    for (const auto& e : list) last.push_back(key(*e));
    // The order drawn changed.
    sorted_generation = ++g_generation;
}

namespace {
// Tells whether another walk could change the entry. UpdateScene asks before the walk, to catch an
// action that ends in it, and after it, to learn whether the scene has come to rest.
bool entry_moves(const SceneEntry& e) {
    if (const CLayer* L = e.layer)
        return !L->actions.empty() || L->shake_x != 0 || L->shake_y != 0 || L->scroll_u != 0 || L->scroll_v != 0;
    if (const CSprite* S = e.sprite) return !S->actions.empty() || S->shake_x != 0 || S->shake_y != 0;
    return false;
}
}  // namespace

void UpdateScene(double dt) {
    // On the real clock the passed dt is replaced by the time since the last update. The first
    // such update counts as 0 seconds, and leaving this mode forgets the reading, so the time in
    // between is not added later.
    if (scenario_state().systemFlags[contracts::system_flags::kSceneRealClock]) {
        const double now = get_time_seconds();
        dt = g_last_update_clock < 0 ? 0 : now - g_last_update_clock;
        g_last_update_clock = now;
    } else {
        g_last_update_clock = -1;
    }
    LiveCapture& c = live_capture();
    // Advanced before the early return, so live captures go on while the scene itself rests.
    if (c.interval > 0) c.clock += dt;
    // A scene at rest that nothing changed since: a walk would change
    // nothing but the shake clocks, which the next walk catches up.
    const double view_scale = scene_view().scale;
    // The view scale comes from the shell's state and can change without a new generation, so it
    // is compared separately; sprite scales and filters depend on it.
    if (SceneResting() && g_rest.view_scale == view_scale) {
        g_rest.resting_seconds += dt;
        return;
    }
    const double rested = g_rest.resting_seconds;
    SortScene();
    SceneList& list = the_list();
    bool changed = false, moving = false;
    // The index advances only past entries that stay, as erasing one moves the next into its
    // place.
    for (size_t i = 0; i < list.size();) {
        SceneEntry* e = list[i].get();
        if (rested != 0) {
            if (e->layer) e->layer->shake_timer += rested;
            else if (e->sprite) e->sprite->shake_timer += rested;
        }
        changed |= entry_moves(*e);
        const int keep = e->layer ? RunLayerActions(e->layer, dt) : e->sprite ? RunSpriteActions(e->sprite, dt) : 1;
        // A sound or a callback may have changed the list: find the entry
        // again where it is not still in its place.
        if (i >= list.size() || list[i].get() != e) {
            // The old pointer is only compared here. If the entry is gone, the loop goes on with
            // whatever now stands at this index.
            changed = true;
            auto it = std::find_if(list.begin(), list.end(), [e](const auto& p) { return p.get() == e; });
            if (it == list.end()) continue;
            i = size_t(it - list.begin());
        }
        if (!keep) {
            changed = true;
            release_entry_at(list, i);
            continue;
        }
        moving |= entry_moves(*e);
        ++i;
    }
    // What moved is drawn anew.
    if (changed || moving) ++g_generation;
    // Stored after the generation was raised, so the two numbers agree and the next update can
    // return early. When the last action has just ended, the scene is both changed, to be drawn
    // once more, and at rest.
    g_rest = SceneRest{!moving, g_generation, view_scale, 0};
}

}  // namespace scenario
