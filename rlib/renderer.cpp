/*
 * Draws a 3-D scene with 2-D bands around it and maps points between world and screen with the
 * captured camera. A draw sets the device state, refreshes the camera, steps the effects by the
 * gathered time, runs the 3-D passes, then lays 2-D bands and effects over them. The transforms,
 * camera record and stamp are shared statics, so projecting and picking use what update_camera
 * last stored and need it to have run first. Anchors compare their stamp with the camera's to
 * learn whether a screen position still holds.
 */
#include "rlib/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/graphic_objects.h"
#include "rlib/core.h"
#include "rlib/image_cells.h"
#include "rlib/renderer_effects.h"

namespace ronsel::renderer {

namespace {

// NaN is unequal to everything, itself included, so a cache that starts with it misses on its
// first comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kAllPauseGroups = 0x7fffffff;

// SetRenderState takes a DWORD, so a float state travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
DWORD float_bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Source blend, destination blend and blend operation of a raw preset, not saved.
void apply_raw_blend(int preset) {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    graphic::blend_ptr b = graphic::blend_preset(preset);
    d->SetRenderState(D3DRS_SRCBLEND, b->src);
    d->SetRenderState(D3DRS_DESTBLEND, b->dest);
    d->SetRenderState(D3DRS_BLENDOP, b->op);
}

// Only the stencil flag is passed, so colour and depth stay and the 1.0f is ignored.
void clear_stencil() {
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

struct previous_camera_t {
    D3DXVECTOR3 eye{kNaN, kNaN, kNaN};
    D3DXVECTOR3 at{kNaN, kNaN, kNaN};
};
previous_camera_t& previous_camera() {
    static previous_camera_t p;
    return p;
}

// The plane has no value until the first height is stored; the NaN height keeps it from being
// returned before that.
struct ground_cache_t {
    float height = kNaN;
    D3DXPLANE plane;
};
ground_cache_t& ground_cache() {
    static ground_cache_t c;
    return c;
}

// Exact comparison without tolerance; a NaN component counts as a difference.
bool differs(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// The effect frame bracket: the outermost one begins and ends the effect frame.
class effect_frame_t {
public:
    // draw holds one bracket while draw_effects_overlay opens a second: the depth goes 0, 1, 2, 1,
    // 0, and only the steps away from 0 and back to it call the services.
    effect_frame_t() {
        if (effect_frame_depth()++ == 0) effect_services().begin_frame();
    }
    ~effect_frame_t() {
        if (--effect_frame_depth() == 0) effect_services().end_frame();
    }
    effect_frame_t(const effect_frame_t&) = delete;
    effect_frame_t& operator=(const effect_frame_t&) = delete;
};

}  // namespace

// ---- globals ----------------------------------------------------------------

camera_state_t& camera_state() {
    static camera_state_t s;
    return s;
}
int32_t& camera_stamp() {
    // Starts at 1 while a fresh screen_anchor_t holds 0, so an anchor that never got its input
    // reads as changed.
    static int32_t stamp = 1;
    return stamp;
}
articulated::CCapturedTransforms& captured_transforms() {
    static articulated::CCapturedTransforms t;
    return t;
}
// Test a pick for a miss with isnan; comparing it with this point by == fails even on a miss.
const D3DXVECTOR3& miss_point() {
    static const D3DXVECTOR3 p{kNaN, kNaN, kNaN};
    return p;
}
int32_t& effect_frame_depth() {
    static int32_t depth = 0;
    return depth;
}

// The captured transforms are reset as well; installed effect services and the node counter keep
// their values.
void detail::reset_globals() {
    camera_state() = {};
    camera_stamp() = 1;
    previous_camera() = {};
    ground_cache() = {};
    effect_frame_depth() = 0;
    captured_transforms() = articulated::CCapturedTransforms();
}

// ---- the 3-D device state -----------------------------------------------------

render_states_3d_t::render_states_3d_t() {
    // Rows with set false are only saved, so changes made during the draw are undone without
    // imposing a value at the start. The sampler flag picks the call, since render and sampler
    // states are numbered separately. The number of rows must match kEntries.
    struct {
        bool sampler;
        DWORD type;
        bool set;
        DWORD value;
    } const wanted[kEntries] = {
        {false, D3DRS_CULLMODE, true, D3DCULL_CCW},
        {false, D3DRS_LIGHTING, true, 1},
        {false, D3DRS_AMBIENT, false, 0},
        {false, D3DRS_SPECULARENABLE, false, 0},
        {false, D3DRS_ZENABLE, true, 1},
        {false, D3DRS_ZWRITEENABLE, true, 1},
        {false, D3DRS_DEPTHBIAS, true, 0},
        {false, D3DRS_SLOPESCALEDEPTHBIAS, true, 0},
        {false, D3DRS_ALPHAREF, true, 1},
        {false, D3DRS_ALPHATESTENABLE, true, 0},
        {false, D3DRS_ALPHABLENDENABLE, true, 1},
        {false, D3DRS_FOGENABLE, false, 0},
        {false, D3DRS_FOGVERTEXMODE, false, 0},
        {false, D3DRS_FOGTABLEMODE, false, 0},
        {false, D3DRS_FOGCOLOR, false, 0},
        {false, D3DRS_RANGEFOGENABLE, false, 0},
        {false, D3DRS_FOGSTART, false, 0},
        {false, D3DRS_FOGEND, false, 0},
        {true, D3DSAMP_MINFILTER, false, 0},
        {true, D3DSAMP_MAGFILTER, false, 0},
        {true, D3DSAMP_MAXANISOTROPY, false, 0},
    };
    IDirect3DDevice9* d = D3D_CurrentDevice();
    for (int i = 0; i < kEntries; ++i) {
        entry_t& e = entries_[i];
        e.sampler = wanted[i].sampler;
        e.type = wanted[i].type;
        if (!d) continue;
        // Read before write: a state that can't be read is neither changed here nor restored
        // later, because there would be no value to go back to.
        e.read = e.sampler ? SUCCEEDED(d->GetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), &e.saved))
                           : SUCCEEDED(d->GetRenderState(D3DRENDERSTATETYPE(e.type), &e.saved));
        if (!e.read || !wanted[i].set) continue;
        if (e.sampler)
            d->SetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), wanted[i].value);
        else
            d->SetRenderState(D3DRENDERSTATETYPE(e.type), wanted[i].value);
    }
    if (!d) return;
    // An empty saved_blend_ex_ tells the destructor to leave the blend alone.
    if (graphic::get_blend_ex(saved_blend_ex_))
        graphic::set_blend_ex(*graphic::default_blend_ex());
    else
        saved_blend_ex_.reset();
    light_read_ = SUCCEEDED(d->GetLight(0, &light_));
    light_enable_read_ = SUCCEEDED(d->GetLightEnable(0, &light_enabled_));
    // Must follow the loop, which has by then saved the old min filter, mag filter and anisotropy
    // for the destructor to write back.
    drawer::apply_texture_filter_settings(0);
}

render_states_3d_t::~render_states_3d_t() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d) return;
    // LightEnable gives an index without a light a default one, so the saved light properties are
    // written after it.
    if (light_enable_read_) d->LightEnable(0, light_enabled_);
    if (light_read_) d->SetLight(0, &light_);
    if (saved_blend_ex_) graphic::set_blend_ex(*saved_blend_ex_);
    for (int i = kEntries - 1; i >= 0; --i) {
        const entry_t& e = entries_[i];
        if (!e.read) continue;
        if (e.sampler)
            d->SetSamplerState(0, D3DSAMPLERSTATETYPE(e.type), e.saved);
        else
            d->SetRenderState(D3DRENDERSTATETYPE(e.type), e.saved);
    }
}

// ---- the container --------------------------------------------------------------

void container_t::effect_advancer_t::advance(inputter::state_t& state) {
    // Time adds up between draws and stands still while the mode is not running: three advances of
    // 0.02 before one draw step the effects once by 0.06.
    if (state.running) seconds += state.elapsed;
}

container_t::container_t(core::core_t& core, int32_t effect_priority)
    : effect_advancer_(std::make_shared<effect_advancer_t>(effect_priority)),
      shadow_texture_(std::make_shared<graphic::file_texture_t>(
          basic_string_t<char>(std::string_view(shape::system_image_name("shadow2"))), 1)) {
    // The container holds the shared reference to the advancer; release_effects drops it, and draw
    // then skips the stepping.
    core.advancers.add_weak(effect_advancer_);
}

container_t::~container_t() = default;

const std::shared_ptr<graphic::file_texture_t>& container_t::shadow_texture() {
    // While the state stays 0, each request calls prepare again.
    if (shadow_texture_->state() == 0) shadow_texture_->prepare();
    return shadow_texture_;
}

void container_t::clear() {
    drawer::container_t::clear();
    list_3d.clear();
}

// A drawing node may also be a 3-D node. The cast finds that side, so one call takes it out of the
// trees and the 3-D list alike; add mirrors this.
void container_t::remove(const drawer::base_node_t* node) {
    if (!node) return;
    drawer::container_t::remove(node);
    if (auto* n = dynamic_cast<const node_t*>(node)) list_3d.remove(n);
}

void container_t::remove_3d(const node_t* node) {
    if (node) list_3d.remove(node);
}

void container_t::add(const std::shared_ptr<drawer::base_node_t>& node) {
    if (!node) return;
    drawer::container_t::add(node);
    if (auto n = std::dynamic_pointer_cast<node_t>(node)) list_3d.add_weak(n);
}

void container_t::add_3d(const std::shared_ptr<node_t>& node) {
    if (node) list_3d.add_weak(node);
}

// The order matters: the prepare_scene hook may still move the camera, then view and projection
// are rebuilt, and only then are they captured. Capturing earlier would leave projection and
// picking one refresh behind.
void container_t::update_camera() {
    prepare_scene();
    D3D_UpdateViewProjection();
    captured_transforms().Capture(false);
    D3DXVECTOR3 eye{0, 0, 0}, at{0, 0, 0};
    if (const D3DApplication* app = D3DApplication::Get()) {
        eye = app->eye;
        at = app->target;
    }
    camera_state_t& c = camera_state();
    const D3DXVECTOR3 d = at - eye;
    c.eye = eye;
    c.at = at;
    c.distance = D3DXVec3Length(&d);
    // Positive pitch looks down, and distance 0 avoids a division by zero. With eye (0, 3, -4) and
    // at (0, 0, 0), d is (0, -3, 4), the distance 5, pitch asin(0.6), about 0.64, and yaw 0.
    c.pitch = c.distance == 0.0f ? kHalfPi : std::asin(-d.y / c.distance);
    c.yaw = std::atan2(d.x, d.z);
    D3DXVec3Normalize(&c.view_direction, &d);
    // Dropping y keeps the pull in screen_point level, however steeply the camera looks down.
    const D3DXVECTOR3 flat{d.x, 0.0f, d.z};
    D3DXVec3Normalize(&c.horizontal_direction, &flat);
    previous_camera_t& seen = previous_camera();
    if (differs(eye, seen.eye) || differs(at, seen.at)) {
        seen.eye = eye;
        seen.at = at;
        int32_t& stamp = camera_stamp();
        // Counted unsigned because signed overflow is undefined. After 2147483647 the stamp goes
        // on through the negative numbers, and 0 is skipped since it marks an anchor without
        // input.
        stamp = int32_t(uint32_t(stamp) + 1u);
        if (stamp == 0) stamp = 1;
    }
}

void container_t::update_camera_alone() {
    render_states_3d_t states;
    update_camera();
}

void container_t::draw() {
    // Built first and so destroyed last, after the texture and vertex format scopes and the effect
    // bracket have ended.
    render_states_3d_t states;
    drawer::texture_scope_t texture(0);
    drawer::fvf_scope_t format;
    update_camera();
    {
        effect_frame_t bracket;
        ++frame_number;
        drawer::draw_context_t root = root_context();
        pre_draw_all(root);
        prepare_context_t prepare{&captured_transforms()};
        // Every 3-D node prepares before any pass draws, with the transforms just captured.
        list_3d.for_each([&](node_t& node) { node.prepare(&prepare); });
        if (effect_advancer_) {
            effect_services_t& fx = effect_services();
            const uint32_t mask = fx.get_pause_mask();
            // The pause mask is global, so the one found here is put back once update_all has run.
            fx.set_pause_mask(kAllPauseGroups);
            fx.update_all(effect_advancer_->seconds);
            // Cleared so that the next draw does not step the same time again.
            effect_advancer_->seconds = 0.0;
            fx.set_pause_mask(mask);
        }
        // Starts the bands from the bottom, so whatever no interleave call draws is still picked
        // up by the draw_range below.
        band_start = INT32_MIN;
        // Virtual: an override can draw its own scene and call interleave from inside it. The
        // plain version just runs the passes.
        draw_passes(root);
        clear_stencil();
        bool stopped;
        {
            // The inner block ends the 2-D states before the effects overlay, which draws with 3-D
            // states.
            drawer::render_states_2d_t flat;
            stopped = draw_range(root, band_start, kSceneHigh);
        }
        draw_effects_overlay();
        // Priorities from kOverlayLow up are drawn only if the first walk reported that it stopped
        // at kSceneHigh.
        if (stopped) {
            drawer::render_states_2d_t flat;
            draw_range(root, kOverlayLow, INT32_MAX);
        }
        // Set again only after all drawing, so the passes can't run twice within one draw.
        passes_due = true;
        root.frame.reset();
    }
}

void container_t::draw_passes(drawer::draw_context_t& context) {
    if (!passes_due) return;
    // Cleared before the passes run, so a call made from within them returns at once.
    passes_due = false;
    run_passes(context);
}

void container_t::run_passes(drawer::draw_context_t& context) {
    DWORD fog = 0;
    bool fog_read = false;
    // Fog must be read before fog_off below switches it off; nodes learn of it through
    // fog_enabled, which is false if the read fails.
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) fog_read = SUCCEEDED(d->GetRenderState(D3DRS_FOGENABLE, &fog));
    drawer::render_state_scope_t blend_on(D3DRS_ALPHABLENDENABLE, 1);
    drawer::render_state_scope_t depth_write(D3DRS_ZWRITEENABLE, 0);
    drawer::render_state_scope_t depth(D3DRS_ZENABLE, 1);
    drawer::render_state_scope_t fog_off(D3DRS_FOGENABLE, 0);
    drawer::filter_scope_t filters(D3DTEXF_LINEAR);
    drawer::blend_ex_scope_t blend_ex(-1);
    pass_context_t pass{&context, &captured_transforms(), pass_context_t::kNoPass, fog_read && fog != 0};
    // Only pass 2 writes depth. The slope bias grows more negative from pass to pass, which pulls
    // sloped surfaces toward the viewer: pass 4 at -0.02 wins over a coplanar surface pass 2 wrote
    // at -0.01. Surfaces facing the camera squarely get no slope bias and rely on LESSEQUAL to
    // pass at equal depth.
    struct {
        int number, preset;
        DWORD depth_write;
        float slope_bias;
    } const passes[4] = {{1, 3, 0, 0.0f}, {2, 1, 1, -0.01f}, {4, 2, 0, -0.02f}, {5, 0, 0, -0.03f}};
    for (const auto& p : passes) {
        apply_raw_blend(p.preset);
        draw_pass(pass, p.number, p.depth_write, p.slope_bias);
    }
}

void container_t::draw_pass(pass_context_t& pass, int number, DWORD depth_write, float slope_bias) {
    drawer::render_state_scope_t alpha_ref(D3DRS_ALPHAREF, 8);
    drawer::render_state_scope_t alpha_test(D3DRS_ALPHATESTENABLE, 1);
    drawer::render_state_scope_t write(D3DRS_ZWRITEENABLE, depth_write);
    drawer::render_state_scope_t depth(D3DRS_ZENABLE, 1);
    drawer::render_state_scope_t func(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    drawer::render_state_scope_t bias(D3DRS_SLOPESCALEDEPTHBIAS, float_bits(slope_bias));
    // Set before the hook and the nodes run, as both read the pass number from this shared
    // context.
    pass.pass = number;
    before_pass(&pass);
    list_3d.for_each([&](node_t& node) { node.draw_pass(&pass); });
}

void container_t::interleave(drawer::draw_context_t& context, int stage) {
    // The qualified call skips the virtual one, so an override of draw_passes that calls
    // interleave does not call itself. It also comes before the 2-D scope, because the passes need
    // the 3-D states.
    if (stage == 1) container_t::draw_passes(context);
    drawer::render_states_2d_t flat;
    if (stage == 1) {
        clear_stencil();
        draw_range(context, band_start, kStage1High);
        // With stage 3 first, band_start goes from INT32_MIN to -2147483646, then here to -32766,
        // where draw takes over. The max keeps it from moving back, so no band is drawn twice.
        band_start = std::max(band_start, kSceneLow);
    } else if (stage == 3) {
        draw_range(context, band_start, kStage3High);
        band_start = std::max(band_start, kStage1Low);
    }
}

void container_t::draw_effects_overlay() {
    // This method is public, so it opens its own bracket; inside draw that only nests.
    effect_frame_t bracket;
    drawer::render_state_scope_t blend_on(D3DRS_ALPHABLENDENABLE, 1);
    // Effects are tested against the scene's depth but don't hide one another, except kind 0
    // below.
    drawer::render_state_scope_t depth_write(D3DRS_ZWRITEENABLE, 0);
    drawer::render_state_scope_t depth(D3DRS_ZENABLE, 1);
    drawer::render_state_scope_t fog_off(D3DRS_FOGENABLE, 0);
    drawer::filter_scope_t filters(D3DTEXF_LINEAR);
    drawer::blend_ex_scope_t blend_ex(-1);
    effect_services_t& fx = effect_services();
    // While the scene opens (its first second of frames) each pass warms its
    // effect kind's batches with the states it is drawn with, so that the
    // driver has made their code before an effect shows; after it the
    // passes ask nothing more of the device than their live effects need.
    constexpr int32_t kWarmUpOverlays = 60;
    // Counts overlays, not time: counter values 0 to 59 warm up, and from the 61st overlay on the
    // flag stays off.
    fx.warm_up_kinds(overlays_drawn_ < kWarmUpOverlays);
    if (overlays_drawn_ < kWarmUpOverlays) ++overlays_drawn_;
    // Rows are drawn in this order, so later kinds blend over earlier ones.
    struct {
        int32_t kind;
        int preset;
    } const kinds[8] = {{7, 0}, {1, 1}, {4, 2}, {6, 3}, {0, 0}, {2, 1}, {5, 2}, {8, 0}};
    for (const auto& k : kinds) {
        apply_raw_blend(k.preset);
        // Kind 0 alone writes depth, so kinds 2, 5 and 8, drawn after it, are hidden where they
        // lie behind it.
        if (k.kind == 0) {
            drawer::render_state_scope_t write(D3DRS_ZWRITEENABLE, 1);
            fx.draw_kind(k.kind, kAllPauseGroups);
        } else {
            fx.draw_kind(k.kind, kAllPauseGroups);
        }
    }
    // The flag lives in the shared services, so it is switched off for draw_kind calls made
    // elsewhere.
    fx.warm_up_kinds(false);
}

void container_t::release_effects() {
    effect_advancer_.reset();
    // Deletes from the global table, so effects started by others go too.
    effect_services().delete_all();
}

// ---- projection and picking -------------------------------------------------------

D3DXVECTOR3 project(const D3DXVECTOR3& point) {
    // The captured product already combines world, view and projection. It is passed as the world
    // matrix, and D3DX leaves out the null ones.
    const articulated::CCapturedTransforms& t = captured_transforms();
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &point, &t.viewport, nullptr, nullptr, &t.product);
    return out;
}

void project_array(D3DXVECTOR3* out, UINT out_stride, const D3DXVECTOR3* in, UINT in_stride, UINT count) {
    const articulated::CCapturedTransforms& t = captured_transforms();
    D3DXVec3ProjectArray(out, out_stride, in, in_stride, &t.viewport, nullptr, nullptr, &t.product, count);
}

namespace {

D3DXVECTOR3 pick(float x, float y, const D3DXPLANE& plane, const D3DMATRIX* projection, const D3DMATRIX* view,
                 const D3DMATRIX* world) {
    const articulated::CCapturedTransforms& t = captured_transforms();
    // The same pixel at depth 0 and depth 1 gives two points on the line of sight. The line is not
    // cut to that stretch, so a plane crossing it beyond either point still counts as hit.
    const D3DXVECTOR3 screen[2] = {{x, y, 0.0f}, {x, y, 1.0f}};
    D3DXVECTOR3 line[2];
    D3DXVec3UnprojectArray(line, sizeof(D3DXVECTOR3), screen, sizeof(D3DXVECTOR3), &t.viewport, projection, view,
                           world, 2);
    D3DXVECTOR3 hit;
    if (!D3DXPlaneIntersectLine(&hit, &plane, &line[0], &line[1])) return miss_point();
    return hit;
}

}  // namespace

D3DXVECTOR3 pick_on_plane(float x, float y, const D3DXPLANE& plane) {
    return pick(x, y, plane, nullptr, nullptr, &captured_transforms().product);
}

void pick_on_plane_array(D3DXVECTOR3* out, UINT out_stride, const float* screen, UINT screen_stride,
                         const D3DXPLANE& plane, UINT count) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    auto* s = reinterpret_cast<const unsigned char*>(screen);
    // Strides are in bytes, so points may sit inside larger records; memcpy makes no demand on
    // their alignment. A miss stores NaN in its own slot and the loop goes on.
    for (UINT i = 0; i < count; ++i, o += out_stride, s += screen_stride) {
        float xy[2];
        std::memcpy(xy, s, sizeof xy);
        const D3DXVECTOR3 hit = pick_on_plane(xy[0], xy[1], plane);
        std::memcpy(o, &hit, sizeof hit);
    }
}

// The reference points into the cache: a call with another height overwrites it, so copy the plane
// to keep two. Height 5 gives the plane (0, -1, 0, 5).
const D3DXPLANE& ground_plane(float height) {
    ground_cache_t& c = ground_cache();
    if (height != c.height) {
        const D3DXVECTOR3 a{0, height, 0}, b{1, height, 0}, d{0, height, 1};
        D3DXPlaneFromPoints(&c.plane, &a, &b, &d);
        c.height = height;
    }
    return c.plane;
}

D3DXVECTOR3 camera_eye(const camera_record_t& camera) {
    D3DXMATRIX pitch, yaw, turn;
    D3DXMatrixRotationX(&pitch, camera.pitch);
    D3DXMatrixRotationY(&yaw, camera.yaw);
    // D3DX multiplies row vectors, so pitch acts first. This matches the angles update_camera
    // derives: pitch pi/2 and distance 10 put the eye 10 above at.
    D3DXMatrixMultiply(&turn, &pitch, &yaw);
    const D3DXVECTOR3 back{0, 0, -camera.distance};
    D3DXVECTOR3 eye;
    D3DXVec3TransformCoord(&eye, &back, &turn);
    return eye + D3DXVECTOR3{camera.at[0], camera.at[1], camera.at[2]};
}

namespace {

// The offset moves only the target, not the eye, so it turns the view instead of shifting it. The
// view must not run along y, the fixed up axis.
D3DXMATRIX camera_view(const camera_record_t& camera, const D3DXVECTOR3& offset) {
    const D3DXVECTOR3 eye = camera_eye(camera);
    const D3DXVECTOR3 at = D3DXVECTOR3{camera.at[0], camera.at[1], camera.at[2]} + offset;
    const D3DXVECTOR3 up{0, 1, 0};
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    return view;
}

}  // namespace

D3DXVECTOR3 project_with_camera(const D3DXVECTOR3& point, const camera_record_t& camera, const D3DXVECTOR3& offset) {
    // Only the view is replaced; viewport, projection and world are still those of the last
    // capture.
    const articulated::CCapturedTransforms& t = captured_transforms();
    const D3DXMATRIX view = camera_view(camera, offset);
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &point, &t.viewport, &t.projection, &view, &t.world);
    return out;
}

D3DXVECTOR3 pick_with_camera(float x, float y, const camera_record_t& camera, const D3DXPLANE& plane,
                             const D3DXVECTOR3& offset) {
    const articulated::CCapturedTransforms& t = captured_transforms();
    const D3DXMATRIX view = camera_view(camera, offset);
    return pick(x, y, plane, &t.projection, &view, &t.world);
}

// ---- screen points ------------------------------------------------------------------

void screen_point_input(screen_anchor_t& anchor, const D3DXVECTOR3& point) {
    anchor.stamp = camera_stamp();
    anchor.point = point;
}

bool screen_point_unchanged(const screen_anchor_t& anchor, const D3DXVECTOR3& point) {
    // Pull, scale factor and range are not compared, so after changing one of them call
    // screen_point regardless of this answer.
    return anchor.stamp == camera_stamp() && !differs(anchor.point, point);
}

screen_point_result_t screen_point(screen_anchor_t& anchor) {
    screen_point_result_t r;
    const D3DXVECTOR3 plain = project(anchor.point);
    if (anchor.range) {
        const int64_t low = anchor.range->low, high = anchor.range->high;
        const float depth = std::clamp(plain.z, 0.0f, 1.0f);
        const float near_part = 1.0f - depth;
        // Depth crowds toward 1 in the distance, and the fifth root spreads it out. Depth 0.96875
        // leaves 0.03125, whose root is 0.5, so a range of 0 to 1000 gives 500. Depth 1 gives low
        // and depth 0 gives high.
        const float t = float(std::pow(double(near_part), 0.2));
        int64_t key = low + int64_t(t * float(high - low));
        // Float rounding can overshoot: a span of 2147483632 becomes 2147483648, 16 past high.
        // Taking min and max also allows a range whose low exceeds its high.
        key = std::clamp(key, std::min(low, high), std::max(low, high));
        r.priority = int32_t(key);
    }
    D3DXVECTOR3 q = anchor.point;
    D3DXVECTOR3 shown = plain;
    if (anchor.pull_distance != 0.0f) {
        D3DXVECTOR3 dir = camera_state().horizontal_direction;
        if (anchor.pull_turn != 0.0f) {
            const float c = std::cos(anchor.pull_turn), s = std::sin(anchor.pull_turn);
            // A turn about y that adds to the yaw: (0, 0, 1) turned by pi/2 becomes (1, 0, 0).
            dir = {dir.x * c + dir.z * s, dir.y, dir.z * c - dir.x * s};
        }
        // The direction points away from the camera, so subtracting brings the point closer.
        // Position, depth and scale use the moved point, while the priority came from the
        // original.
        q = anchor.point - dir * anchor.pull_distance;
        shown = project(q);
    }
    r.x = shown.x;
    r.y = shown.y;
    r.depth = shown.z;

    // One world unit across the view at Q: from Q toward a point of the
    // plane through Q square to the view, found on the world's axes.
    const D3DXVECTOR3& view = camera_state().view_direction;
    D3DXPLANE plane;
    D3DXPlaneFromPointNormal(&plane, &q, &view);
    const D3DXVECTOR3 origin{0, 0, 0};
    const D3DXVECTOR3 axes[3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    D3DXVECTOR3 step{0, 0, 0};
    // Takes the first axis that meets the plane away from the origin. With view (0, 0, 1) and q
    // (3, 2, 5), y and x run parallel, z hits (0, 0, 5), and step is (-3, -2, 0) made unit length.
    for (const D3DXVECTOR3& axis : axes) {
        D3DXVECTOR3 h;
        if (!D3DXPlaneIntersectLine(&h, &plane, &origin, &axis)) continue;
        if (!differs(h, origin)) continue;
        const D3DXVECTOR3 toward = h - q;
        const float length = D3DXVec3Length(&toward);
        if (length > 0.0f) step = toward * (1.0f / length);
        break;
    }
    // Negating the comparison sends a NaN length to the fallback too.
    if (!(D3DXVec3Length(&step) > 0.0f)) {
        // The plane runs through the origin (a point on the middle row of a
        // field the camera looks squarely at), or Q lies on the axis found:
        // no axis gives a second point. The plane is one of equal depth, so
        // a unit step along any of its directions projects alike: the
        // horizontal one across the view, or x when the view is vertical.
        const D3DXVECTOR3 up{0, 1, 0};
        D3DXVec3Cross(&step, &up, &view);
        const float length = D3DXVec3Length(&step);
        step = length > 0.0f ? step * (1.0f / length) : D3DXVECTOR3{1, 0, 0};
    }
    const D3DXVECTOR3 across = project(q + step) - project(q);
    const float measured = D3DXVec3Length(&across);
    // A camera that projects nothing (no view yet) keeps the scale found before.
    if (std::isfinite(measured) && measured > 0.0f) anchor.cached_scale = measured;
    // The cached scale is the screen length of one world unit: 40 pixels with a factor of 0.5
    // gives 20. It is stored without the factor, so the factor never builds up.
    r.scale = anchor.cached_scale * anchor.scale_factor;
    return r;
}

}  // namespace ronsel::renderer
