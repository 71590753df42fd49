// The 2-D puppets: a puppet over a sprite animation ('S') and one over a
// part animation ('A'). Each is one object that is at once the puppet, an
// advancer node and a drawing node of its mode; the makers build them and
// register them with the mode.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "rlib/families.h"
#include "rlib/puppet.h"

class ISprite;

namespace articulated {
class CArticulated;
}

namespace ronsel::core {
class core_t;
}

namespace ronsel::puppet {

// What a 2-D puppet hands its animation for one draw.
struct draw_parameters_t {
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    float scale_x = 1.0f, scale_y = 1.0f, rotation = 0.0f;
    double alpha = 1.0;
    bool monochrome = false;
};

// The 2-D placement of a puppet.
class puppet2d_t : public virtual puppet_t, public virtual drawer::base_node_t {
public:
    ~puppet2d_t() override;

    // While any holder keeps the token, the puppet is drawn in one pass with
    // depth test and depth write on.
    std::shared_ptr<int32_t> suppress_depth_pass();

    // 0: nothing to draw; else the filter to draw with (1 point, 2 linear).
    int compute_draw_parameters(drawer::draw_context_t& context, draw_parameters_t& out);
    // The depth pass (colour writes off) when asked, then the colour pass.
    static void draw_with_depth_pass(ISprite& sprite, bool depth_pass);
    static void draw_with_depth_pass(articulated::CArticulated& animation, bool depth_pass);

    float x = 0.0f, y = 0.0f;
    float scale_x, scale_y, scale_z;
    float pivot = 0.0f;  // the height of the rotation and scaling centre; NaN: the animation's own
    float rotation = 0.0f;
    float depth = 0.0f;
    bool flip_x = false, flip_y = false;
    bool placement_dirty = true;
    struct placement_t {
        double x = 0.0, y = 0.0, scale_x = 1.0, scale_y = 1.0;
    } placement;
    std::weak_ptr<int32_t> single_pass;
    bool drawn = false;

protected:
    explicit puppet2d_t(float scale);
    // The depth pass is made while no single-pass token lives.
    bool wants_depth_pass() const { return single_pass.expired(); }
};

// Owns the sprite of a sprite puppet.
class sprite_holder_t : public virtual puppet_t {
public:
    ~sprite_holder_t() override;
    ISprite* sprite = nullptr;  // none when its creation failed

protected:
    sprite_holder_t() = default;

    bool is_loaded() const override { return sprite != nullptr; }
    bool play(const motion_ref_t& motion, bool randomize, bool notify) override;
    void unhook() override;
    double current_time() override;
    motion_ref_t find(const string_t& name) override;
    motion_query_t query(const char* text, int length) override;
    bool has(const std::string& name) override;
    bool has(const string_t& name) override;
    bool play_named(const string_t& name, bool randomize) override;
    motion_info_t info(const string_t& name) override { return cached_info(name); }
    bool contains(const string_t& name) override { return has(name); }
    bool step(inputter::state_t& arg) override;

private:
    static int on_end(ISprite* sprite, double overrun, void* self);
};

// Owns the part animation of an articulated puppet. The part player keeps
// no speed and no advance switch of its own: the holder keeps them and
// hands the player only the time it may advance by.
class articulated_holder_t : public virtual puppet_t {
public:
    ~articulated_holder_t() override;
    std::shared_ptr<articulated::CArticulated> animation;  // empty when its creation failed
    float speed = 1.0f;
    bool advancing = false;
    bool playing = false;

protected:
    articulated_holder_t() = default;

    bool is_loaded() const override { return animation != nullptr; }
    bool play(const motion_ref_t& motion, bool randomize, bool notify) override;
    void unhook() override;
    double current_time() override;
    motion_ref_t find(const string_t& name) override;
    motion_query_t query(const char* text, int length) override;
    bool has(const std::string& name) override;
    bool has(const string_t& name) override;
    bool play_named(const string_t& name, bool randomize) override;
    motion_info_t info(const string_t& name) override { return cached_info(name); }
    bool contains(const string_t& name) override { return has(name); }
    bool step(inputter::state_t& arg) override;
};

class sprite_puppet2d_t : public puppet2d_t,
                          private sprite_holder_t,
                          public virtual advancer::node_t,
                          public virtual drawer::node_t,
                          public std::enable_shared_from_this<sprite_puppet2d_t> {
public:
    sprite_puppet2d_t(const string_t& name, const string_t& default_passive, bool randomize,
                      int32_t advancer_priority, int32_t drawing_priority, float scale);

    using sprite_holder_t::sprite;
    using sprite_holder_t::is_loaded;
    std::shared_ptr<source_t> add_passive(const string_t& name, bool randomize, int32_t priority) override;
    void advance(inputter::state_t& arg) override { puppet_t::advance(arg); }
    void draw(drawer::draw_context_t& context) override;
};

class articulated_puppet2d_t : public puppet2d_t,
                               private articulated_holder_t,
                               public virtual advancer::node_t,
                               public virtual drawer::node_t,
                               public std::enable_shared_from_this<articulated_puppet2d_t> {
public:
    articulated_puppet2d_t(const string_t& name, const string_t& default_passive, bool randomize,
                           int32_t advancer_priority, int32_t drawing_priority, float scale);

    using articulated_holder_t::animation;
    using articulated_holder_t::speed;
    using articulated_holder_t::is_loaded;
    std::shared_ptr<source_t> add_passive(const string_t& name, bool randomize, int32_t priority) override;
    void advance(inputter::state_t& arg) override { puppet_t::advance(arg); }
    void draw(drawer::draw_context_t& context) override;
};

// The alpha byte of a sprite puppet drawn at an opacity (rounded, clamped to 0..255).
uint32_t sprite_alpha_byte(double opacity);

// Makers: the puppet of the upper-cased name, added to the mode's advancers
// and drawing tree; empty (and nothing registered) when the animation object
// cannot be loaded.
std::shared_ptr<puppet2d_t> make_articulated_puppet(core::core_t& core, const char* name,
                                                    const string_t& default_passive, bool randomize,
                                                    int32_t advancer_priority, int32_t drawing_priority,
                                                    float scale);
std::shared_ptr<puppet2d_t> make_sprite_puppet(core::core_t& core, const char* name, const string_t& default_passive,
                                               bool randomize, int32_t advancer_priority, int32_t drawing_priority,
                                               float scale);

}  // namespace ronsel::puppet
