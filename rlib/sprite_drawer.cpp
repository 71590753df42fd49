/*
 * Shows one animation at a drawing-tree node, through either ISprite or CArticulated. In pre_draw
 * both drawers copy the node's resolved position, scale, alpha and brightness into the animation
 * object, and draw renders with what was stored there, so pre_draw has to come first in a frame.
 * The articulated drawer also moves its animation forward in advance. With no animation object
 * held, these steps do nothing.
 */
#include "rlib/sprite_drawer.h"

#include <cmath>
#include <string>

#include "rlib/drawing_tree.h"
#include "sprite/articulated/articulated.h"
#include "sprite/articulated/captured_transforms.h"
#include "sprite/articulated/render_preprocess.h"
#include "sprite/sprite_object.h"

namespace ronsel::shape {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

void sprite_like_drawer_t::place_origin(const drawer::attributes_t& record, int32_t round, float out[2]) {
    const float origin[2] = {0.0f, 0.0f};
    record.transform_point(out, origin);
    has_round_t r;
    r.round = round;
    if (r.rounds(record.preferred_filter())) {
        // Halves go up on both sides of zero: 10.5 gives 11 and -2.5 gives -2, so a moving node
        // steps evenly across zero.
        out[0] = std::floor(out[0] + 0.5f);
        out[1] = std::floor(out[1] + 0.5f);
    }
}

// ---- sprite drawer ----------------------------------------------------------

sprite_drawer_t::sprite_drawer_t(const char* file, const char* animation, bool flip, float scale_)
    : scale(scale_) {
    sprite_ = ISprite::Create(file, 3);
    if (!sprite_) return;
    sprite_->SetAnimation(animation, kSpriteLoop | kSpritePlaying | (flip ? kSpriteMirrorX : 0u), 0.0);
    sprite_->filter = 2;
}

sprite_drawer_t::~sprite_drawer_t() { ISprite::Release(sprite_); }

void sprite_drawer_t::set_sprite(ISprite* sprite) noexcept {
    // Without this test, setting the held sprite again would release it and then keep the released
    // pointer.
    if (sprite == sprite_) return;
    ISprite::Release(sprite_);
    sprite_ = sprite;
}

void sprite_drawer_t::play(const char* name, bool loop) {
    if (!sprite_) return;
    // Only the mirror bit is carried over from the old flags, so the flip chosen at construction
    // survives a change of animation; looping is decided anew.
    const uint32_t flags = (sprite_->flags & kSpriteMirrorX) | (loop ? kSpriteLoop : 0u) | kSpritePlaying;
    sprite_->SetAnimation(name, flags, 0.0);
}

void sprite_drawer_t::pre_draw(drawer::draw_context_t& context) {
    if (!sprite_) return;
    const drawer::attributes_t& record = context.attributes();
    float at[2];
    place_origin(record, round, at);
    sprite_->position[0] = at[0];
    sprite_->position[1] = at[1];
    // The drawer's own scale multiplies the node's: 0.5 under a node scale of 3 gives 1.5.
    sprite_->scale[0] = float(double(scale) * record.scale_x);
    sprite_->scale[1] = float(double(scale) * record.scale_y);
    sprite_->scale[2] = 1.0f;
    // White as the base leaves alpha and brightness as the only tint.
    sprite_->color = drawer::attributes_t::scale_argb(kWhite, record.alpha, record.brightness);
}

void sprite_drawer_t::draw(drawer::draw_context_t&) {
    if (!sprite_) return;
    // Visible only inside this call, so the global sprite pass never draws it.
    sprite_->flags |= kSpriteVisible;
    sprite_->Draw(true);
    sprite_->flags &= ~kSpriteVisible;
}

// ---- articulated drawer -----------------------------------------------------

articulated_drawer_t::articulated_drawer_t(const char* project, const char* animation_name, bool flip, float scale_)
    : scale(scale_) {
    animation = articulated::CArticulated::Create(project, 3);
    if (!animation) return;
    // Needs `animation` already set, since play_named returns false without it. An unknown name
    // still leaves the project loaded, and a later play can start another animation.
    play_named(animation_name, true, 0.0);
    animation->SetFlag(flip);
}

articulated_drawer_t::~articulated_drawer_t() = default;

void articulated_drawer_t::play(const char* name, bool loop) {
    if (animation) play_named(name, loop, 0.0);
}

bool articulated_drawer_t::play_named(const char* name, bool loop, double start) {
    if (!animation || !name) return false;
    const std::string text(name);
    const articulated::CArticulated::AnimationRef ref = animation->FindAnimation(text.c_str());
    // Leaving before SetAnimation keeps the current animation running. play discards this result,
    // so callers that must know whether the name exists should use play_named.
    if (!ref.first || !ref.second) return false;
    return animation->SetAnimation(ref, loop, start);
}

void articulated_drawer_t::pre_draw(drawer::draw_context_t& context) {
    if (!animation) return;
    const drawer::attributes_t& record = context.attributes();
    float at[2];
    place_origin(record, round, at);
    animation->SetPosition(at[0], at[1]);
    animation->SetScale(float(double(scale) * record.scale_x), float(double(scale) * record.scale_y));
    animation->SetColor(drawer::attributes_t::scale_argb(kWhite, record.alpha, record.brightness));
}

void articulated_drawer_t::draw(drawer::draw_context_t&) {
    if (!animation) return;
    // Declared at function level so that the linear filter covers both the 3-D and the 2-D branch.
    drawer::filter_scope_t linear(D3DTEXF_LINEAR);
    articulated::CCapturedTransforms captured;
    captured.Capture(false);
    if (animation->placement().mode3D) {
        // The stencil-layered 3-D draw clears only the animation's own rectangle.
        articulated::BoundsF bounds;
        // Measured with the same captured transforms as the draw below, so that the cleared
        // rectangle matches where the animation lands.
        animation->GetBounds(bounds, &captured);
        const articulated::BoundsRect rect = articulated::BoundsToRect(bounds);
        articulated::CExternalTransformRenderPreprocess3D preprocess(&captured, false, 0, true);
        preprocess.clearRect = rect.rect;
        preprocess.rectValid = rect.valid;
        animation->Draw(preprocess);
    } else {
        articulated::CExternalTransformRenderPreprocess2D preprocess(&captured, false, 0, false);
        animation->Draw(preprocess);
    }
}

void articulated_drawer_t::advance(inputter::state_t& state) {
    // While the state is not running no time is added, so the animation holds its current frame.
    if (state.running && animation) animation->Update(state.elapsed);
}

}  // namespace ronsel::shape
