// The battle screen's condition indicators:
// - head_condition_t: the marker above a unit that cycles through the icons
//   of its displayable conditions (btCondition flag 0x4), one icon for 0.75 s
//   at a time, or keeps a lone icon until the list changes; it fades with
//   the unit's figure;
// - image_field_condition_t: the icon of the condition that lies on the
//   whole field, in the upper right of the screen, with a full-screen tint;
//   it fades in and out in half a second and lasts as long as the handle
//   (destruct_callback_t) that make_field_condition returns is held.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "battle/presentation/battle_shapes.h"
#include "battle/system/unit_peers.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel {

using head_unit_getter_t = battle::unit::head_unit_getter_t;

// The picture behind the head marker's icon.
inline constexpr int32_t kHeadFrameImage = 0x02000000;
// Seconds each icon of several stays.
inline constexpr double kHeadIconSeconds = 0.75;

class head_condition_t : public battle::unit::head_display_t,
                         public drawer::node_t,
                         public advancer::node_t,
                         public pre_shared::enable_pre_shared_from_this<head_condition_t> {
public:
    // Only through pre_shared_make (make_head_condition).
    head_condition_t(const std::shared_ptr<head_condition_t>& self, core::core_t* core,
                     std::weak_ptr<head_unit_getter_t> getter);

    // The marker shows only through its frame and icon.
    void draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;

    // Re-reads the condition list.
    void update();
    void set_flip_x(bool flipped);
    void set_flip_y(bool flipped);

    // ---- what the unit's conditions object sets
    void refresh() override { update(); }
    void set_mirror(bool mirrored) override { set_flip_x(mirrored); }
    void set_flag_byte(uint8_t flags) override { drawer::node_t::attributes.absolute = (flags & 1) != 0; }
    void set_position(double x, double y) override;
    void set_sizes(double width, double height) override;
    bool set_draw_order(int32_t order) override;

    std::weak_ptr<head_unit_getter_t> getter;
    std::vector<int32_t> ids;
    int32_t current = 0;
    double remaining = 0.0;
    float flip_x = 1.0f;
    float flip_y = 1.0f;
    std::shared_ptr<battle::shapes::image_drawer_t> frame;
    std::shared_ptr<battle::shapes::image_drawer_t> icon;

private:
    void refresh_alpha();
};

// The marker for the unit's conditions, on the core's drawing container and
// advancer list (both weakly); the caller holds it. A null core makes a
// marker that is drawn nowhere.
std::shared_ptr<head_condition_t> make_head_condition(core::core_t* core, std::weak_ptr<head_unit_getter_t> getter);

// ---- field conditions ---------------------------------------------------------------------

class field_condition_t : public suicidable_t, public advancer::node_t {
public:
    ~field_condition_t() override;

    // 0 when the fade-in completes, -1 when the fade-out starts.
    virtual void on_state(int32_t) {}
    // Shown or fading in, with this id.
    virtual bool matches(int32_t condition_id) const { return state >= 0 && condition_id == id; }
    // Starts the fade-out (once).
    virtual void dismiss();

    void advance(inputter::state_t& state) override;

    int32_t id = 0;
    int32_t state = 1;  // 1 fading in, 0 shown, -1 fading out
    double fade = 0.0;
    double speed = 0.0;
    std::shared_ptr<battle::shapes::panel_drawer_t> panel;
    std::shared_ptr<battle::shapes::image_drawer_t> icon;

protected:
    // Joins the core's owner list (which holds it) and advancer list.
    field_condition_t(const std::shared_ptr<field_condition_t>& self, core::core_t& core, int32_t id,
                      double speed);

private:
    void set_alphas(double alpha);
};

class image_field_condition_t : public field_condition_t,
                                public pre_shared::enable_pre_shared_from_this<image_field_condition_t> {
public:
    static constexpr int32_t kPanelPriority = 0x18003;
    static constexpr int32_t kIconPriority = 0x18004;

    // Only through pre_shared_make (make_field_condition).
    image_field_condition_t(const std::shared_ptr<image_field_condition_t>& self, core::core_t& core, int32_t id);

    // The tint of the id over the whole virtual screen (none for id 0) and
    // the icon at the position, both on the core's drawing container.
    void attach_parts(core::core_t& core, int32_t condition_id, std::shared_ptr<battle::shapes::image_drawer_t> picture,
                      double x, double y);
};

// Calls its callback when it goes, if its guard still lives.
class destruct_callback_t {
public:
    destruct_callback_t() = default;
    destruct_callback_t(std::function<void()> callback, std::weak_ptr<void> guard)
        : callback(std::move(callback)), guard(std::move(guard)) {}
    ~destruct_callback_t();
    destruct_callback_t(const destruct_callback_t&) = delete;
    destruct_callback_t& operator=(const destruct_callback_t&) = delete;

    std::function<void()> callback;
    std::weak_ptr<void> guard;
};

// The tint colour of a field condition: 0x40FFFFFF for 0x02400001,
// 0x50000000 for 0x02400002, fully transparent for any other id.
uint32_t field_condition_tint(int32_t condition_id);

// The handle of the field condition of the id: the live one when it shows
// that id, else a new one (the old condition fades out). The condition fades
// out when the last holder lets its handle go.
std::shared_ptr<destruct_callback_t> make_field_condition(core::core_t& core, int32_t condition_id);

// The field condition shown now (fading ones excepted only by `matches`).
std::shared_ptr<field_condition_t> current_field_condition();

}  // namespace ronsel
