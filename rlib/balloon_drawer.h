// A shape drawer that shows a speech balloon of the window toolkit over a
// rectangle of the node's space: the balloon is fitted to the transformed
// rectangle whenever its bounding box changes, kept out of the toolkit's
// global balloon pass, and drawn at the node's place in the tree.
#pragma once
#include <memory>

#include "rlib/families.h"
#include "rlib/shape_node.h"
#include "ui/menu2_registry.h"

class CBalloon;

namespace ronsel::shape {

class balloon_drawer_t : public shape::node_t,
                         public has_center_t,
                         public has_offset_t,
                         public has_size_t,
                         public has_locate_t,
                         public has_round_t,
                         public set_center_t<balloon_drawer_t>,
                         public set_offset_t<balloon_drawer_t>,
                         public set_size_t<balloon_drawer_t>,
                         public set_round_t<balloon_drawer_t> {
public:
    struct size2_t {
        float width = 0.0f, height = 0.0f;
    };
    struct box_t {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    };

    explicit balloon_drawer_t(int32_t priority = 0) : shape::node_t(priority) {}
    ~balloon_drawer_t() override;

    // The size with the balloon's frame around it.
    virtual size2_t outer_size() const;

    void draw(drawer::draw_context_t& context) override;

    CBalloon* balloon() const noexcept { return balloon_.get(); }
    const box_t& box() const noexcept { return box_; }
    float anchor_dx() const noexcept { return hx_; }
    float anchor_dy() const noexcept { return hy_; }

private:
    // The frame of the toolkit's balloon image: 28 and 30 pixels, less the
    // 4-pixel border the drawer lays over the rectangle.
    static constexpr float kFrameWidth = 28.0f;
    static constexpr float kFrameHeight = 30.0f;

    // Fits the balloon to a new bounding box; false when it could not be made.
    bool fit(const box_t& box);

    menu2::BalloonPtr balloon_;  // deleted through the toolkit's balloon deleter
    float corners_[4][2] = {};
    uint32_t corners_version_ = 0;
    box_t box_;
    float hx_ = 0.0f, hy_ = 0.0f;
};

}  // namespace ronsel::shape
