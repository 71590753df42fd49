/*
 * Runs a field scene from loading to drawing. load fills the settings, the camera target and the
 * field map; advance collects time and steps the animation; prepare_scene spends that time easing
 * the camera, then applies the settings to the device. Drawing the field hands control to the
 * field service, which calls back into the container so that its own passes are interleaved. Debug
 * offsets and modifiers go onto a copy of the settings in current, so they can be dropped without
 * undoing anything.
 */
#include "rlib/field_container.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_transforms.h"
#include "media/d3d/image_cache.h"
#include "media/input/di_application.h"
#include "rlib/core.h"
#include "rlib/debug_overlay.h"
#include "rlib/screen.h"
#include "shell/game_settings.h"

namespace ronsel::field {

namespace {

constexpr float kWideAspect = 1.7777778f;
constexpr double kCameraStep = 1.0 / 60.0;
constexpr float kTwoPi = 6.2831855f;
constexpr float kFourPi = 12.566371f;
constexpr float kPi = 3.1415927f;
// Just under a quarter turn, so the pitch never reaches straight up or down.
constexpr float kPitchLimit = 1.5707946f;
constexpr float kDegreesPerRadian = 57.29578f;

// Keyboard codes of the debug camera.
constexpr unsigned kKeyA = 0x1E, kKeyE = 0x12, kKeyHome = 0xC7, kKeyUp = 0xC8, kKeyPageUp = 0xC9,
                   kKeyLeft = 0xCB, kKeyRight = 0xCD, kKeyDown = 0xD0, kKeyPageDown = 0xD1,
                   kKeyApplications = 0xDD;

// DirectInput sets the high bit of a key's byte while it is down. Without an input application no
// key counts as held.
bool held(unsigned key) { return g_DIApplication && (g_DIApplication->keys[key] & 0x80); }

// The aliasing pointer that lives exactly as long as the core.
template <class Part>
std::shared_ptr<Part> part_of(core::core_t& core, Part* part) {
    // The pointer shares the core's reference count but points at the part, so weak links made
    // from it expire with the core, not with the part. The core must already be owned by a
    // shared_ptr, which rules out calling this from the core's own constructor.
    return std::shared_ptr<Part>(core.shared_from_this(), part);
}

// Relies on the component order of the camera enum: three at values first, then yaw, pitch and
// distance.
bool is_zero(const camera_t& c, int first, int count) {
    for (int i = first; i < first + count; ++i)
        if (c[i] != 0.0f) return false;
    return true;
}

void write_point(std::ostringstream& out, float x, float y, float z) { out << '(' << x << ',' << y << ',' << z << ')'; }

// "eye(yaw,pitch,distance) " then the at part, with `added` added to at.
void write_camera(std::ostringstream& out, const camera_t& c, const float added[3]) {
    out << "eye(" << c[kYaw] * kDegreesPerRadian << ',' << c[kPitch] * kDegreesPerRadian << ',' << c[kDistance]
        << ") ";
    if (added[0] == 0.0f && added[1] == 0.0f && added[2] == 0.0f) {
        out << "at";
        write_point(out, c[kAtX], c[kAtY], c[kAtZ]);
        return;
    }
    out << "at(";
    write_point(out, c[kAtX] + added[0], c[kAtY] + added[1], c[kAtZ] + added[2]);
    out << '=';
    write_point(out, c[kAtX], c[kAtY], c[kAtZ]);
    out << '+';
    write_point(out, added[0], added[1], added[2]);
    out << ')';
}

}  // namespace

// The world transform and sampler 0's mip filter around the field's drawing.
class container_t::draw_scope_t {
public:
    // The world matrix is kept in the owner rather than in the scope, so two scopes on one
    // container share a single saved copy.
    explicit draw_scope_t(container_t& owner) : owner_(owner) {
        D3D_GetTransform(D3DTS_WORLD, &owner_.world_save);
        IDirect3DDevice9* d = D3D_CurrentDevice();
        if (!d) return;
        // A failed read leaves read_ false, and then the filter is neither changed here nor put
        // back by the destructor.
        read_ = SUCCEEDED(d->GetSamplerState(0, D3DSAMP_MIPFILTER, &saved_mip_));
        DWORD mip = D3DTEXF_NONE;
        if (shell::game_settings().MipMap != 0) {
            DWORD min = D3DTEXF_POINT;
            d->GetSamplerState(0, D3DSAMP_MINFILTER, &min);
            // The mip filter is one grade below the minification filter: point gives none, linear
            // gives point, and anything higher gives linear.
            mip = min <= D3DTEXF_POINT ? D3DTEXF_NONE : min == D3DTEXF_LINEAR ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        }
        if (read_) d->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
    }
    ~draw_scope_t() {
        if (IDirect3DDevice9* d = D3D_CurrentDevice(); d && read_) d->SetSamplerState(0, D3DSAMP_MIPFILTER, saved_mip_);
        D3D_SetTransform(D3DTS_WORLD, &owner_.world_save);
    }
    draw_scope_t(const draw_scope_t&) = delete;
    draw_scope_t& operator=(const draw_scope_t&) = delete;

private:
    container_t& owner_;
    DWORD saved_mip_ = 0;
    bool read_ = false;
};

container_t::container_t(core::core_t& core, bool camera_keys_flag, int32_t drawer_priority, int32_t effect_priority)
    : advancer::node_t(kAdvancerPriority),
      inputter::node_t(kInputPriority),
      drawer::node_t(drawer_priority),
      renderer::container_t(core, effect_priority),
      camera_keys(camera_keys_flag) {
    contracts::Field& services = contracts::field();
    // Two separate objects are needed: current changes as the camera eases, while base keeps the
    // settings as they stood at the end of loading.
    current.info = services.MakeSceneSettings();
    base = services.MakeSceneSettings();
    debug = core.debug.get();
    D3DXMatrixIdentity(&world_save);
    core.advancers.add_weak(part_of<advancer::node_t>(core, this));
    if (core.input_root) core.input_root->add_weak(part_of<inputter::node_t>(core, this));
    // Without a drawing root in the core, the container hangs its drawing node in its own main
    // tree.
    drawer::container_t* root = core.drawer_root ? core.drawer_root : this;
    root->main_tree.add_weak(part_of<drawer::node_t>(core, this));
    if (debug) text_token_ = debug->add_text([this](basic_string_t<char>& line) {
        line = basic_string_t<char>(std::string_view(camera_text()));
    });
}

container_t::~container_t() {
    // The overlay's text function captured this and reads the settings, so its token goes before
    // the members are destroyed.
    text_token_.reset();
    release_map();
}

// The member is cleared before Release, so nothing reached from that call can find the dying map
// here. With no map it does nothing, which lets callers use it freely.
void container_t::release_map() {
    if (::CFieldMap* map = field_map) {
        field_map = nullptr;
        map->Release();
    }
}

void container_t::reset_settings() {
    current.info->reset();
    current.target = {};
}

std::string container_t::environment_path(const std::string& mesh) const {
    const std::size_t slash = mesh.find_last_of("\\/");
    const std::size_t dot = mesh.find_last_of('.');
    // A dot counts only after the last slash. "map\f01.x" becomes "map\f01_env.txt", while
    // "dir.v2\f01" has no extension and becomes "dir.v2\f01_env.txt".
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? mesh.substr(0, dot) : mesh) + "_env.txt";
}

bool container_t::load(const char* name, const settings_hook_t& hook) {
    contracts::Field& services = contracts::field();
    const resource_path_t mesh =
        name && *name ? resource_path_t::from_key(26, name) : resource_path_t();
    if (mesh.empty()) {
        // No name, or one the path builder refused: the defaults and no field.
        reset_settings();
        base->assign(*current.info);
        current.target = current.info->view().camera;
        release_map();
        return false;
    }
    if (!current.info->read_environment(resource_path_t::program_built(environment_path(mesh.str()))))
        current.info->reset();

    const screen_layout_t screen = current_screen_layout();
    if (screen.width > 0 && screen.height > 0) {
        const float aspect = float(screen.width) / float(screen.height);
        if (aspect < kWideAspect) {
            view_t v = current.info->view();
            // Screens narrower than 16:9 get a larger field of view. At 4:3 the factor is 1.7778 /
            // 1.3333, so 0.6 becomes 0.8; wider screens keep the value as read.
            v.fov = v.fov * kWideAspect / aspect;
            current.info->set_view(v);
        }
    }
    // The hook sees the corrected field of view, and its changes reach both base and the camera
    // target because those are copied afterwards.
    if (hook) hook(*current.info);
    base->assign(*current.info);
    current.target = current.info->view().camera;
    update_camera_alone();

    // The bypass lasts until the method returns, so it covers both making and filling the map.
    ImageCacheBypass bypass(true);
    ::CFieldMap* made = services.MakeFieldMap();
    // The old map goes even when making the new one failed. A failed load therefore leaves no
    // field, but the new settings stay in force.
    release_map();
    field_map = made;
    if (field_map && services.LoadFieldMap(field_map, resource_path_t::program_built(mesh_path(mesh.str())), "*",
                                           *current.info)) {
        if (services.FieldMapHasAnimations(field_map)) services.SelectFieldMapAnimation(field_map, 0);
        return true;
    }
    release_map();
    return false;
}

void container_t::prepare_scene() {
    view_t v = current.info->view();
    // Time gathered over several advances is spent in one step and then zeroed, so no interval is
    // counted twice.
    step_camera(v, current.target, camera_time, kCameraStep);
    camera_time = 0.0;
    float& target_yaw = current.target[kYaw];
    const float gap = target_yaw - v.camera[kYaw];
    // Once the yaw has all but arrived, camera and target get the same wrapped angle in [-2π, 2π),
    // which closes the gap without a visible turn. A target of 7.0 becomes 7.0 - 4π, about -5.566.
    // Wrapping only one of them would send the camera round the long way. A gap of exactly zero is
    // left alone, wrapped or not.
    if (gap != 0.0f && std::fabs(gap) <= 0.001f) {
        float wrapped = std::fmod(target_yaw + kTwoPi, kFourPi);
        if (wrapped < 0.0f) wrapped += kFourPi;
        wrapped -= kTwoPi;
        target_yaw = v.camera[kYaw] = wrapped;
    }
    current.info->set_view(v);

    if (debug_camera) {
        // The scratch copy is kept between frames, so the debug camera clones the settings once
        // and afterwards only assigns into them.
        if (!scratch)
            scratch = current.info->clone();
        else
            scratch->assign(*current.info);
        view_t s = scratch->view();
        // The offsets go in before the modifiers run, so modifiers see the shifted camera.
        for (int i = 0; i < 6; ++i) s.camera[i] += debug_camera->offset[i];
        scratch->set_view(s);
        modifiers.for_each([&](environment_modifier::node_t& m) { m.modify_environment(scratch->info()); });
        scratch->apply();
    } else {
        std::unique_ptr<settings_t> copy;
        modifiers.for_each([&](environment_modifier::node_t& m) {
            // The copy is made at the first modifier, so a frame without modifiers applies the
            // current settings directly and clones nothing.
            if (!copy) copy = current.info->clone();
            m.modify_environment(copy->info());
        });
        (copy ? *copy : *current.info).apply();
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3D_SetTransform(D3DTS_WORLD, &identity);
}

void container_t::draw_field(drawer::draw_context_t&) {
    draw_scope_t scope(*this);
    if (field_map) contracts::field().RenderFieldFrame(*current.info, field_map, &container_t::render_callback, this);
}

void container_t::draw(drawer::draw_context_t& context) {
    draw_scope_t scope(*this);
    // The qualified call skips this class's own draw_passes, which would render the field map
    // instead.
    renderer::container_t::draw_passes(context);
}

int container_t::render_callback(int phase, int flag, void* user) {
    if (flag != 0 || (phase != 14 && phase != 9) || !user) return 1;
    // The void pointer must come from a container_t pointer, as draw_field passes it. With several
    // bases, a pointer to one of them could have a different address and this cast would not
    // correct it.
    auto* self = static_cast<container_t*>(user);
    drawer::draw_context_t context = self->frame_context();
    self->interleave(context, phase == 14 ? 3 : 1);
    context.frame.reset();
    return 1;
}

void container_t::advance(inputter::state_t& state) {
    camera_time += state.elapsed;
    if (field_map) contracts::field().AdvanceFieldMapAnimation(state.elapsed, field_map);
}

bool container_t::input(inputter::state_t& state) {
    // The debug camera is a developer tool: it answers only while the debug
    // overlay (unlocked by its word) is on. With the camera keys flag the
    // mode on top takes the keys; otherwise the Applications key must be held.
    if (!debug || !debug->is_enabled() || !state.window_active) return true;
    const bool enabled = camera_keys ? state.on_top : held(kKeyApplications);
    if (!enabled) return true;
    const bool move = held(kKeyA), turn = held(kKeyE);
    if (!move && !turn) return true;
    debug_camera_keys(state, move, turn);
    return true;
}

// Home clears offsets and the other keys add to them. With A and E both held, one arrow press both
// moves and turns.
void container_t::debug_camera_keys(const inputter::state_t& state, bool move, bool turn) {
    if (held(kKeyHome)) {
        if (!debug_camera) return;
        camera_t& o = debug_camera->offset;
        const bool position_zero = is_zero(o, kAtX, 3), turn_zero = is_zero(o, kYaw, 3);
        bool drop = false;
        if (move) {
            // Home with A clears the position, and with E the turn. If the other half is already
            // zero, or both keys are held, the whole debug camera is dropped and prepare_scene
            // returns to its ordinary path.
            if (turn_zero || turn)
                drop = true;
            else
                o[kAtX] = o[kAtY] = o[kAtZ] = 0.0f;
        } else if (position_zero) {
            drop = true;
        } else {
            o[kYaw] = o[kPitch] = o[kDistance] = 0.0f;
        }
        if (drop) {
            debug_camera.reset();
            scratch.reset();
        }
        return;
    }
    // Yields 1, -1 or 0; opposite keys held together cancel out.
    auto axis = [](unsigned plus, unsigned minus) { return int(held(plus)) - int(held(minus)); };
    const int across = axis(kKeyRight, kKeyLeft), down = axis(kKeyDown, kKeyUp), raise = axis(kKeyPageUp, kKeyPageDown);
    // Leaving here keeps a debug camera from being created just because A or E is held.
    if (!across && !down && !raise) return;
    if (!debug_camera) debug_camera = std::make_unique<debug_camera_t>();
    camera_t& o = debug_camera->offset;
    const float t = float(state.elapsed);
    const view_t v = current.info->view();

    if (move) {
        if (across || down) {
            const D3DXVECTOR3 target{v.camera[kAtX] + o[kAtX] + v.offset[0], v.camera[kAtY] + o[kAtY] + v.offset[1],
                                     v.camera[kAtZ] + o[kAtZ] + v.offset[2]};
            const D3DXVECTOR3 s = renderer::project(target);
            // The sample is taken toward the viewer: lower on the screen for a plane below the
            // eye, higher for one above it. That keeps it away from the horizon, where a pick
            // would miss the plane.
            const bool above_eye = target.y > renderer::camera_state().eye.y;
            const D3DXPLANE ground = renderer::ground_plane(target.y);
            const D3DXVECTOR3 at = renderer::pick_on_plane(s.x, s.y, ground);
            const D3DXVECTOR3 right = renderer::pick_on_plane(s.x + 100.0f, s.y, ground);
            const D3DXVECTOR3 vertical = renderer::pick_on_plane(s.x, above_eye ? s.y - 100.0f : s.y + 100.0f, ground);
            // Each difference spans 100 screen units, so the target moves 300 of them a second at
            // any zoom. With t = 1/60 that is 5 units.
            const D3DXVECTOR3 h = (right - at) * (3.0f * t), w = (vertical - at) * (3.0f * t);
            const float dx = float(across) * h.x + float(down) * w.x, dz = float(across) * h.z + float(down) * w.z;
            // A pick that missed the plane moves nothing.
            if (std::isfinite(dx) && std::isfinite(dz)) {
                o[kAtX] += dx;
                o[kAtZ] += dz;
            }
        }
        if (raise) o[kAtY] += float(raise) * 15.0f * t;
    }
    if (turn) {
        if (across) {
            float yaw = o[kYaw] - float(across) * 2.0f * t;  // Left adds, Right subtracts
            // Keeps the offset in [-π, π). An offset of 3.1 plus 0.1 gives 3.2, which wraps to
            // about -3.083.
            yaw = std::fmod(yaw + kPi, kTwoPi);
            if (yaw < 0.0f) yaw += kTwoPi;
            o[kYaw] = yaw - kPi;
        }
        if (down) {
            // The limit applies to the sum of scene pitch and offset, and only the difference is
            // stored. With a scene pitch of 0.5 the offset stops at about 1.0708.
            const float total = std::clamp(v.camera[kPitch] + o[kPitch] - float(down) * 2.0f * t, -kPitchLimit,
                                           kPitchLimit);
            o[kPitch] = total - v.camera[kPitch];
        }
        if (raise) {
            const float d = std::max(v.camera[kDistance] + o[kDistance], 0.1f);
            // The step grows with the square root of the distance, so zooming is fine up close and
            // quicker far out. At distance 100 with t = 0.1 it is 10: Page Up gives 90, Page Down
            // 110.
            const float step = std::sqrt(d) * 10.0f * t;
            const float total = raise > 0 ? std::max(d - step, 0.1f) : std::min(d + step, 1000.0f);
            o[kDistance] = total - v.camera[kDistance];
        }
    }
}

std::string container_t::camera_text() const {
    std::ostringstream out;
    const view_t v = current.info->view();
    if (!debug_camera) {
        write_camera(out, v.camera, v.offset);
        return out.str();
    }
    const camera_t& o = debug_camera->offset;
    camera_t in_force;
    for (int i = 0; i < 6; ++i) in_force[i] = v.camera[i] + o[i];
    // The view's offset belongs to the first three components only. It is already in the sum here,
    // so the first write_camera call gets zeros as its added part.
    for (int i = 0; i < 3; ++i) in_force[i] += v.offset[i];
    const float none[3] = {0, 0, 0};
    write_camera(out, in_force, none);
    out << " = org(";
    write_camera(out, v.camera, v.offset);
    out << ") + dbg(";
    write_camera(out, o, none);
    out << ')';
    return out.str();
}

}  // namespace ronsel::field
