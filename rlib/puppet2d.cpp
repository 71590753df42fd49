/*
 * Binds the shared motion playback to two kinds of animation object, a sprite and an articulated
 * part animation, and draws either one at a 2-D placement. In each frame the holders' step first
 * lets the base class choose and time the motion, then updates the animation; its end comes back
 * through on_animation_end, which play hooks up and unhook cuts. Drawing turns placement, opacity,
 * colour and grey level into parameters, sets the device states, and restores the saved ones on
 * leaving. The makers at the end build a puppet, drop it if it did not load, and enter it for
 * advancing and drawing.
 */
#include "rlib/puppet2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/values/numeric.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/graphic_objects.h"
#include "media/d3d/raw_render_states.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "shell/game_settings.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/render_preprocess.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_object.h"
#include "sprite/spritestudio/ss_model.h"

namespace ronsel::puppet {

namespace {

// Does nothing without a device, so the drawing code can set states without a check of its own.
void set_render_state(D3DRENDERSTATETYPE state, DWORD value) {
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetRenderState(state, value);
}

// The render states a puppet draw changes, each saved when it could be read
// and put back in reverse order.
class saved_states_t {
public:
    // The array has eight places and the loop does not count against them, so a list may name at
    // most eight states; the puppet draw names seven. A state that cannot be read is left out and
    // keeps whatever value the draw gives it.
    explicit saved_states_t(std::initializer_list<D3DRENDERSTATETYPE> states) {
        IDirect3DDevice9* d = D3D_CurrentDevice();
        if (!d) return;
        for (D3DRENDERSTATETYPE s : states) {
            DWORD v = 0;
            if (SUCCEEDED(d->GetRenderState(s, &v))) saved_[count_++] = {s, v};
        }
    }
    // Asks for the device again instead of keeping the pointer from the constructor; without one
    // the saved values are dropped.
    ~saved_states_t() {
        IDirect3DDevice9* d = D3D_CurrentDevice();
        if (!d) return;
        while (count_ > 0) {
            --count_;
            d->SetRenderState(saved_[count_].first, saved_[count_].second);
        }
    }
    // A copy would put the same states back a second time, at the end of its own life.
    saved_states_t(const saved_states_t&) = delete;
    saved_states_t& operator=(const saved_states_t&) = delete;

private:
    std::pair<D3DRENDERSTATETYPE, DWORD> saved_[8];
    int count_ = 0;
};

// Device states of a puppet draw: stencil off, Z function less-or-equal,
// alpha test at 64; Z switches and colour writes only saved (the depth
// pass sets them).
struct puppet_draw_states_t {
    // As a member this is built before the constructor body runs, so it records the old values
    // before the lines below change them. They return when the struct leaves scope, so it must
    // live as long as the draw.
    saved_states_t saved{D3DRS_STENCILENABLE,   D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE,    D3DRS_ZFUNC,
                         D3DRS_ALPHATESTENABLE, D3DRS_ALPHAREF, D3DRS_COLORWRITEENABLE};
    puppet_draw_states_t() {
        set_render_state(D3DRS_STENCILENABLE, FALSE);
        set_render_state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        set_render_state(D3DRS_ALPHATESTENABLE, TRUE);
        set_render_state(D3DRS_ALPHAREF, 64);
    }
};

// With depth_pass the draw runs twice: first with colour writes masked, so only depth is laid
// down, then with Z test and Z writes off, so the colour is not tested against the depth just
// written. Without it a single draw writes both. The callback must therefore be repeatable.
template <class Draw>
void depth_pass_then_colour(bool depth_pass, Draw draw) {
    set_render_state(D3DRS_ZENABLE, TRUE);
    set_render_state(D3DRS_ZWRITEENABLE, TRUE);
    if (depth_pass) {
        set_render_state(D3DRS_COLORWRITEENABLE, 0);
        draw();
        set_render_state(D3DRS_ZENABLE, FALSE);
        set_render_state(D3DRS_ZWRITEENABLE, FALSE);
    }
    set_render_state(D3DRS_COLORWRITEENABLE, 15);
    draw();
}

// The factor is drawn once for each play, so a randomized motion keeps one speed between 0.8 and
// 1.2 until the next play.
float playback_speed(bool randomize) { return randomize ? random_real(0.8f, 1.2f) : 1.0f; }

}  // namespace

// The alpha byte of a sprite puppet: opacity x 255 + 0.5, truncated, clamped.
uint32_t sprite_alpha_byte(double opacity) {
    // Half opacity gives 127.5 + 0.5 = 128; an opacity of 1.2 gives 306, which the clamp brings
    // down to 255.
    const double v = std::trunc(opacity * 255.0 + 0.5);
    // NaN is caught first, because it would pass through the clamp and its conversion to an
    // integer is undefined.
    return std::isnan(v) ? 0u : uint32_t(std::clamp(v, 0.0, 255.0));
}

// ---- the 2-D placement ------------------------------------------------------

puppet2d_t::puppet2d_t(float scale) : scale_x(scale), scale_y(scale), scale_z(scale) {}

puppet2d_t::~puppet2d_t() = default;

// The puppet keeps only a weak reference: callers whose requests overlap share one token, and it
// expires when the last of them lets go.
std::shared_ptr<int32_t> puppet2d_t::suppress_depth_pass() {
    if (std::shared_ptr<int32_t> live = single_pass.lock()) return live;
    auto token = std::make_shared<int32_t>(0);
    single_pass = token;
    return token;
}

// Returns 0 when nothing is to be drawn, and then out must not be used. Otherwise the result is 1
// or 2, which the sprite puppet takes as its filter, while the articulated one tests it for 0
// alone.
int puppet2d_t::compute_draw_parameters(drawer::draw_context_t& context, draw_parameters_t& out) {
    const drawer::attributes_t& frame = context.attributes();
    // Written as a negated comparison so that a NaN alpha also counts as invisible; the product
    // below is tested the same way.
    if (!(frame.alpha > 0.0)) return 0;
    const double alpha = evaluate_opacity() * frame.alpha;
    if (!(alpha > 0.0)) return 0;
    out.alpha = alpha;
    // Position and scale reach the drawing through this cached copy, so a change to x, y or a
    // scale shows only once placement_dirty is set. Rotation and depth are read directly and need
    // no flag.
    if (placement_dirty) {
        placement = {double(x), double(y), double(scale_x), double(scale_y)};
        placement_dirty = false;
    }
    drawer::attributes_t combined = frame;
    drawer::attributes_t own;
    own.x = placement.x;
    own.y = placement.y;
    own.scale_x = placement.scale_x;
    own.scale_y = placement.scale_y;
    combined.combine_position(own);
    // Rotation counts as none when it rounds to zero in steps of 1/512: 0.0009 gives 0.46 and
    // rounds to 0, while 0.002 gives 1.02 and rounds to 1. An unscaled puppet is then passed exact
    // values of 1 and 0.
    const bool unscaled =
        combined.scale_x == 1.0 && combined.scale_y == 1.0 && std::nearbyint(double(rotation) * 512.0) == 0.0;
    if (unscaled) {
        out.scale_x = out.scale_y = 1.0f;
        out.rotation = 0.0f;
    } else {
        out.scale_x = float(combined.scale_x);
        out.scale_y = float(combined.scale_y);
        out.rotation = rotation;
    }
    // The puppet's own origin, taken through the combined attributes, is its place on the target.
    const float origin[2] = {0.0f, 0.0f};
    float at[2];
    combined.transform_point(at, origin);
    out.x = at[0];
    out.y = at[1];
    out.depth = depth;
    out.monochrome = update_monochrome();
    // This return comes before the snapping, so with minification filtering off the position keeps
    // its fraction.
    if (shell::game_settings().TextureFilterMin <= 0) return 1;
    // The snapped point replaces the position for scaled puppets too, but only an unscaled one
    // gets filter 1.
    if (combined.preferred_filter() == 1) {
        drawer::snap_points(at, 1, sizeof at);
        out.x = at[0];
        out.y = at[1];
        return unscaled ? 1 : 2;
    }
    return 2;
}

void puppet2d_t::draw_with_depth_pass(ISprite& sprite, bool depth_pass) {
    depth_pass_then_colour(depth_pass, [&] { sprite.Draw(true); });
}

void puppet2d_t::draw_with_depth_pass(articulated::CArticulated& animation, bool depth_pass) {
    depth_pass_then_colour(depth_pass, [&] {
        // Built inside the callback, so that each of the two passes starts with a fresh preprocess
        // object.
        articulated::CExternalTransformRenderPreprocess2D preprocess(nullptr, false, 0, false);
        animation.Draw(preprocess);
    });
}

// ---- the sprite holder ------------------------------------------------------

sprite_holder_t::~sprite_holder_t() {
    // The callback carries a raw pointer to this holder, so it is cut before the sprite is
    // released.
    if (sprite) sprite->on_end = {};
    ISprite::Release(sprite);
}

// A plain function with the holder passed as self, because the sprite's callback is a function and
// pointer pair; play stores both.
int sprite_holder_t::on_end(ISprite*, double overrun, void* self) {
    static_cast<sprite_holder_t*>(self)->on_animation_end(overrun);
    return 1;
}

// True means started with an end notification. False covers both a motion that could not start and
// one started without notification, so it must not be read as failure alone.
bool sprite_holder_t::play(const motion_ref_t& motion_ref, bool randomize, bool with_notify) {
    ISprite& s = *sprite;
    // Cut first, so that neither starting the animation nor the zero-time update below can report
    // an end for the old or the new motion.
    s.on_end = {};
    last_motion = motion_ref;
    last_randomize = randomize;
    const auto* entry = static_cast<const SpriteAnimation*>(motion_ref.first);
    // The loop bit is cleared here, so repeats are not left to the sprite. The playing bit is up
    // only for the start and the zero-time update; afterwards step raises it for each update.
    const bool started =
        s.PlayAnimation(entry, (s.flags & ~kSpriteLoop) | kSpriteFeetDepth | kSpritePlaying, 0.0);
    if (started) {
        s.Update(0.0);
        s.flags &= ~kSpritePlaying;
        s.speed = playback_speed(randomize);
        if (with_notify) {
            s.on_end = {&sprite_holder_t::on_end, this};
            notify = true;
            return true;
        }
    }
    s.flags &= ~kSpritePlaying;
    notify = false;
    return false;
}

// With notify down, step keeps the playing flag down as well: the sprite is still updated, but no
// longer as playing.
void sprite_holder_t::unhook() {
    notify = false;
    sprite->flags &= ~kSpritePlaying;
    sprite->on_end = {};
}

double sprite_holder_t::current_time() { return sprite->total_time; }

// One pointer identifies a sprite animation, so second stays null and play reads first alone.
motion_ref_t sprite_holder_t::find(const string_t& motion_name) {
    return {sprite->FindAnimation(motion_name.c_str(), int(motion_name.size())), nullptr};
}

// The result becomes valid only once an animation is found. Milliseconds turn into seconds, 1500
// into 1.5, and an animation of one frame or none counts as still.
motion_query_t sprite_holder_t::query(const char* text, int length) {
    motion_query_t q;
    const SpriteAnimation* a = sprite->FindAnimation(text, length);
    if (!a) return q;
    q.length = double(a->total_ms) * 0.001;
    if (std::isnan(q.length)) q.length = 0.0;
    q.still = a->frame_count < 2;
    q.valid = true;
    return q;
}

bool sprite_holder_t::has(const std::string& motion_name) {
    return sprite->HasAnimation(motion_name.c_str(), int(motion_name.size()));
}

bool sprite_holder_t::has(const string_t& motion_name) {
    return sprite->HasAnimation(motion_name.c_str(), int(motion_name.size()));
}

// Always asks for the end notification, so the result tells whether the motion really started.
bool sprite_holder_t::play_named(const string_t& motion_name, bool randomize) {
    return play(find(motion_name), randomize, true);
}

// The base step goes first because it may switch the motion. When it returns false there is time
// left to spend, and the sprite is not updated in this call.
bool sprite_holder_t::step(inputter::state_t& arg) {
    if (!puppet_t::step(arg)) return false;
    // A motion without end notification, or a frame that is not running, still gets its update,
    // but with the playing flag down.
    if (arg.running && notify)
        sprite->flags |= kSpritePlaying;
    else
        sprite->flags &= ~kSpritePlaying;
    sprite->Update(arg.elapsed);
    sprite->flags &= ~kSpritePlaying;
    return true;
}

// ---- the part-animation holder ----------------------------------------------

articulated_holder_t::~articulated_holder_t() {
    // The animation is a shared object and may outlive this holder, while its callback captures
    // this.
    if (animation) animation->onEnd = nullptr;
}

bool articulated_holder_t::play(const motion_ref_t& motion_ref, bool randomize, bool with_notify) {
    articulated::CArticulated& a = *animation;
    a.onEnd = nullptr;
    advancing = true;
    last_motion = motion_ref;
    last_randomize = randomize;
    // The casts undo the untyped storage of motion_ref_t: first must be the pack and second the
    // animation, as this class's find returns them. A reference from a sprite holder must never
    // get here.
    articulated::CArticulated::AnimationRef ref{
        static_cast<SsAnimePack*>(const_cast<void*>(motion_ref.first)),
        static_cast<SsAnimation*>(const_cast<void*>(motion_ref.second))};
    const bool started = a.SetAnimation(ref, false, 0.0);
    if (started) {
        advancing = false;
        playing = true;
        const float s = playback_speed(randomize);
        if (s != speed) speed = s;
        if (with_notify) {
            // Captures this unguarded, which is why play, unhook and the destructor each clear
            // onEnd.
            a.onEnd = [this](const articulated::CArticulated::Ptr&, double overrun) { on_animation_end(overrun); };
            notify = true;
            return true;
        }
    }
    // Reached on failure and also after a start without notification. In both cases step then
    // updates with zero time, so the animation does not move on.
    playing = false;
    advancing = false;
    notify = false;
    return false;
}

void articulated_holder_t::unhook() {
    notify = false;
    animation->onEnd = nullptr;
    advancing = false;
    playing = false;
}

double articulated_holder_t::current_time() { return animation->elapsed(); }

// The name is copied to get zero-terminated text. A reference with either half missing is returned
// as two nulls, so callers never see half a motion.
motion_ref_t articulated_holder_t::find(const string_t& motion_name) {
    const std::string text(motion_name.view());
    articulated::CArticulated::AnimationRef ref = animation->FindAnimation(text.c_str());
    if (!ref.first || !ref.second) return {};
    return {ref.first, ref.second};
}

motion_query_t articulated_holder_t::query(const char* text, int length) {
    motion_query_t q;
    const std::string name = length < 0 ? std::string(text) : std::string(text, size_t(length));
    articulated::CArticulated::AnimationRef ref = animation->FindAnimation(name.c_str());
    if (!ref.first || !ref.second) return q;
    const int frames = ref.second->settings.frameCount;
    // 30 frames at 60 per second give 0.5 s, and no frames give DBL_MIN instead of zero. The
    // argument order matters: with 0 frames at rate 0 the quotient is NaN, std::max returns its
    // first argument, and the next line turns that into 0.
    double seconds = std::max(double(frames) / double(ref.second->settings.fps), DBL_MIN);
    q.length = std::isnan(seconds) ? 0.0 : seconds;
    q.still = frames < 2;
    q.valid = true;
    return q;
}

bool articulated_holder_t::has(const std::string& motion_name) {
    articulated::CArticulated::AnimationRef ref = animation->FindAnimation(motion_name.c_str());
    return ref.first && ref.second;
}

bool articulated_holder_t::has(const string_t& motion_name) { return has(std::string(motion_name.view())); }

bool articulated_holder_t::play_named(const string_t& motion_name, bool randomize) {
    return play(find(motion_name), randomize, true);
}

// Like the sprite holder's step, it updates only once the base step has no time left over.
bool articulated_holder_t::step(inputter::state_t& arg) {
    if (!puppet_t::step(arg)) return false;
    const bool on = arg.running && notify;
    if (advancing != on) advancing = on;
    // Hold the player: an end notification may replace the puppet's motion.
    articulated::CArticulated::Ptr held = animation;
    // The speed factor is applied here, to the time passed on: 0.02 s at speed 1.2 becomes 0.024
    // s. When not advancing, the player is still updated, with zero time.
    held->Update(advancing && playing ? arg.elapsed * double(speed) : 0.0);
    if (advancing) advancing = false;
    return true;
}

// ---- sprite puppets ---------------------------------------------------------

sprite_puppet2d_t::sprite_puppet2d_t(const string_t& name_, const string_t& default_passive, bool randomize,
                                     int32_t advancer_priority, int32_t drawing_priority, float scale)
    : puppet_t('S', name_),
      drawer::base_node_t(),
      advancer::node_t(advancer_priority),
      drawer::node_t(drawing_priority),
      puppet2d_t(scale) {
    // Creation can yield null, so the sprite's settings are guarded; make_puppet later drops a
    // puppet that did not load.
    sprite = ISprite::Create(name_.c_str(), 3);
    if (sprite) {
        sprite->flags |= kSpriteOwnDepth;
        sprite->filter = 2;
    }
    set_default_passive(default_passive, randomize);
}

std::shared_ptr<puppet_t::source_t> sprite_puppet2d_t::add_passive(const string_t& passive, bool randomize,
                                                                   int32_t priority) {
    // shared_from_this needs a shared owner already in place, so this cannot be called from the
    // constructor.
    return add_passive_for(std::shared_ptr<puppet_t>(shared_from_this()), passive, randomize, priority);
}

void sprite_puppet2d_t::draw(drawer::draw_context_t& context) {
    draw_parameters_t p;
    const int filter = compute_draw_parameters(context, p);
    if (filter == 0) {
        drawn = false;
        return;
    }
    puppet_draw_states_t states;
    ISprite& s = *sprite;
    s.position[0] = p.x;
    s.position[1] = p.y;
    s.position[2] = p.depth;
    s.scale[0] = p.scale_x;
    s.scale[1] = p.scale_y;
    s.scale[2] = 1.0f;
    // Mirroring one axis reverses the sense of rotation, so the angle changes sign. With both axes
    // mirrored the two reversals cancel and the angle stays.
    s.angle = flip_x != flip_y ? -p.rotation : p.rotation;
    s.pivot_y = pivot;
    // Only the low 24 bits of the colour are kept; the top byte comes from the opacity. White at
    // half opacity becomes 0x80FFFFFF.
    s.color = (evaluate_colour() & 0x00FFFFFFu) | sprite_alpha_byte(p.alpha) << 24;
    // Both mirror bits are cleared first, or a flip from an earlier draw would remain.
    s.flags = (s.flags & ~(kSpriteMirrorX | kSpriteMirrorY)) | (flip_x ? kSpriteMirrorX : 0u) |
              (flip_y ? kSpriteMirrorY : 0u);
    s.filter = filter;
    s.flags |= kSpriteVisible;  // for this draw only: the global sprite pass never draws a puppet
    if (p.monochrome) monochrome->begin();
    draw_with_depth_pass(s, wants_depth_pass());
    if (p.monochrome) monochrome->end();
    s.flags &= ~kSpriteVisible;
    drawn = true;
}

// ---- articulated puppets ----------------------------------------------------

articulated_puppet2d_t::articulated_puppet2d_t(const string_t& name_, const string_t& default_passive,
                                               bool randomize, int32_t advancer_priority, int32_t drawing_priority,
                                               float scale)
    : puppet_t('A', name_),
      drawer::base_node_t(),
      advancer::node_t(advancer_priority),
      drawer::node_t(drawing_priority),
      puppet2d_t(scale) {
    animation = articulated::CArticulated::Create(name_.c_str(), 3);
    set_default_passive(default_passive, randomize);
}

std::shared_ptr<puppet_t::source_t> articulated_puppet2d_t::add_passive(const string_t& passive, bool randomize,
                                                                        int32_t priority) {
    return add_passive_for(std::shared_ptr<puppet_t>(shared_from_this()), passive, randomize, priority);
}

// Follows the sprite puppet's order, but filtering comes from the settings through the samplers,
// and opacity goes to the animation apart from the colour.
void articulated_puppet2d_t::draw(drawer::draw_context_t& context) {
    draw_parameters_t p;
    if (compute_draw_parameters(context, p) == 0) {
        drawn = false;
        return;
    }
    puppet_draw_states_t states;
    const shell::GameSettings& settings = shell::game_settings();
    drawer::sampler_state_scope_t min_filter(0, D3DSAMP_MINFILTER,
                                             settings.TextureFilterMin ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    drawer::sampler_state_scope_t mag_filter(0, D3DSAMP_MAGFILTER,
                                             settings.TextureFilterMag ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    articulated::CArticulated& a = *animation;
    a.SetPosition(p.x, p.y, p.depth);
    a.SetScale(p.scale_x, p.scale_y);
    a.SetScalar(p.rotation);
    a.SetRotationPivot(pivot);
    a.SetColor(evaluate_colour());
    // Clamped because the product of opacity and frame alpha is not limited above before this
    // point.
    a.SetAlpha(float(std::clamp(p.alpha, 0.0, 1.0)));
    a.SetFlag(flip_x);
    a.SetFlipY(flip_y);
    const bool depth_pass = wants_depth_pass();
    if (!p.monochrome) {
        draw_with_depth_pass(a, depth_pass);
    } else if (monochrome->shader || monochrome->shader_state == 1) {
        // Here one begin and end pair encloses the whole draw, both passes included.
        monochrome->begin();
        draw_with_depth_pass(a, depth_pass);
        monochrome->end();
    } else {
        // No pixel shader: the stage blend of the grey-scale object goes on
        // and off around each blend change of the part drawing.
        std::shared_ptr<graphic::monochrome_t> grey = monochrome;
        // The callback holds its own reference to the grey-scale object and returns the blend
        // unchanged, so it only brackets the part's blend change.
        a.onBlendChange = [grey](const articulated::CArticulated::Ptr&, articulated::Blend blend,
                                 articulated::ChangeBlend_Timing timing) {
            if (timing == articulated::kBlendBegin) grey->begin();
            if (timing == articulated::kBlendEnd) grey->end();
            return blend;
        };
        draw_with_depth_pass(a, depth_pass);
        // The callback is removed before the next draw, which may not be grey. The extra end
        // leaves the grey blend off whatever timing was reported last.
        a.onBlendChange = nullptr;
        grey->end();
    }
    // The part drawing changes the blend states.
    if (D3D_CurrentDevice()) graphic::set_blend_ex(*graphic::blend_ex_preset(1));
    drawn = true;
}

// ---- makers -----------------------------------------------------------------

namespace {

// Shared body of both makers. The name is put in upper case before the puppet is built, so callers
// may pass it in either case.
template <class P>
std::shared_ptr<puppet2d_t> make_puppet(core::core_t& core, const char* name, const string_t& default_passive,
                                        bool randomize, int32_t advancer_priority, int32_t drawing_priority,
                                        float scale) {
    string_t upper(name);
    upper.to_upper();
    // Must be made as a shared object, since add_passive relies on shared_from_this.
    auto made = std::make_shared<P>(upper, default_passive, randomize, advancer_priority, drawing_priority, scale);
    // Checked before registration, so a puppet that failed to load never enters the advancers or
    // the drawing tree; the caller gets an empty pointer and must test for it.
    if (!made->is_loaded()) return {};
    core.advancers.add_weak(std::shared_ptr<advancer::node_t>(made));
    // Without a drawing root the puppet is still made and entered for advancing, but not for
    // drawing.
    if (core.drawer_root) core.drawer_root->add(std::shared_ptr<drawer::base_node_t>(made));
    return made;
}

}  // namespace

std::shared_ptr<puppet2d_t> make_articulated_puppet(core::core_t& core, const char* name,
                                                    const string_t& default_passive, bool randomize,
                                                    int32_t advancer_priority, int32_t drawing_priority,
                                                    float scale) {
    return make_puppet<articulated_puppet2d_t>(core, name, default_passive, randomize, advancer_priority,
                                               drawing_priority, scale);
}

std::shared_ptr<puppet2d_t> make_sprite_puppet(core::core_t& core, const char* name, const string_t& default_passive,
                                               bool randomize, int32_t advancer_priority, int32_t drawing_priority,
                                               float scale) {
    return make_puppet<sprite_puppet2d_t>(core, name, default_passive, randomize, advancer_priority,
                                          drawing_priority, scale);
}

}  // namespace ronsel::puppet
