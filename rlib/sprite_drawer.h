// Shape drawers that show one looping 2-D animation at a node's place: a
// sprite animation or a part animation, placed, scaled and tinted by the
// node's resolved attributes. Unlike the 2-D puppets they play no motions
// and read no timings.
#pragma once
#include <memory>

#include "rlib/families.h"
#include "rlib/shape_node.h"

class ISprite;

namespace articulated {
class CArticulated;
}

namespace ronsel::shape {

// Both drawers: a shape node with the rounding switch, and one operation that
// changes the animation shown.
class sprite_like_drawer_t : public shape::node_t,
                             public has_locate_t,
                             public has_round_t,
                             public set_round_t<sprite_like_drawer_t> {
public:
    ~sprite_like_drawer_t() override = default;
    virtual void play(const char* name, bool loop) = 0;

protected:
    sprite_like_drawer_t() = default;
    // The node's resolved position, rounded when the round switch asks for it.
    static void place_origin(const drawer::attributes_t& record, int32_t round, float out[2]);
};

class sprite_drawer_t : public sprite_like_drawer_t, public drawer::pre::node_t {
public:
    // Loads the sprite file and starts the named animation looping, mirrored
    // when flip is set; a file that cannot be loaded leaves no sprite.
    sprite_drawer_t(const char* file, const char* animation, bool flip, float scale);
    ~sprite_drawer_t() override;

    void play(const char* name, bool loop) override;
    void pre_draw(drawer::draw_context_t& context) override;
    void draw(drawer::draw_context_t& context) override;

    ISprite* sprite() const noexcept { return sprite_; }
    // Replaces the sprite (the drawer owns the new one); the old one is released.
    void set_sprite(ISprite* sprite) noexcept;

    float scale;

private:
    ISprite* sprite_ = nullptr;
};

class articulated_drawer_t : public sprite_like_drawer_t, public drawer::pre::node_t, public advancer::node_t {
public:
    // Loads the part-animation project and starts the named animation
    // looping from time 0; a project that cannot be loaded leaves none.
    articulated_drawer_t(const char* project, const char* animation, bool flip, float scale);
    ~articulated_drawer_t() override;

    void play(const char* name, bool loop) override;
    // Starts the named animation at start seconds; false when it is not found
    // (the animation keeps playing what it played).
    bool play_named(const char* name, bool loop, double start);
    void pre_draw(drawer::draw_context_t& context) override;
    void draw(drawer::draw_context_t& context) override;
    void advance(inputter::state_t& state) override;

    std::shared_ptr<articulated::CArticulated> animation;
    float scale;
};

}  // namespace ronsel::shape
