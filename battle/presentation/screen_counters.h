// Three battle-screen indicators on the battle's drawing container and
// advancer list:
// - counter_t: a panel that slides in at the left edge of the game viewport
//   with a label and a number, pops the number when it changes and slides
//   away once the last holder of its token lets go; three kinds, one panel
//   each at a time, shared by every action that wants it;
// - critical_t: a sign picture that follows a unit on screen for just under a
//   second with a growing, fading echo of itself (coat_t);
// - element_guid_t: the element guide in the top-right corner of the game
//   viewport, with the auto-battle mark while some holder wants it.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "battle/presentation/battle_shapes.h"
#include "battle/presentation/battle_texts.h"
#include "battle/presentation/buttons.h"
#include "rlib/animators.h"
#include "rlib/drawer_group.h"
#include "rlib/families.h"
#include "rlib/pre_shared.h"
#include "rlib/suicidable.h"

namespace ronsel {

namespace core {
class core_t;
}

// ---- counters -------------------------------------------------------------------------

class counter_t : public killable_t,
                  public drawer::node_t,
                  public advancer::node_t,
                  public suicidable_t,
                  public pre_shared::enable_pre_shared_from_this<counter_t> {
public:
    struct look_t {
        int32_t label = 0, second_label = 0;  // btImage ids; 0: none
        int32_t digit_base = 0;               // btImage id of digit 0
        int32_t suffix = 0;                   // 0: none
        float number_x = 0.0f, number_y = 0.0f;
    };
    // One number pop: a copy of the number with the new value that grows and fades.
    struct echo_t {
        std::shared_ptr<battle::shapes::image_number_drawer_t> target;
        pop_fade_t pop;
    };

    // Only through pre_shared_make.
    counter_t(const std::shared_ptr<counter_t>& self, core::core_t& core, const look_t& look);

    void kill() override { state = 1; }
    void draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;
    void set_value(uint32_t n);

    int32_t state = -1;  // -1 entering, 0 shown, 1 leaving
    double phase = 0.0;  // 1: fully in
    float number_offset[2];
    int32_t digit_base;
    int32_t suffix;
    std::deque<echo_t> echoes;
    std::shared_ptr<battle::shapes::image_drawer_t> label;
    std::shared_ptr<battle::shapes::image_drawer_t> second_label;
    std::shared_ptr<drawer::group_t> body;
    std::shared_ptr<drawer::group_t> number_group;
    std::shared_ptr<battle::shapes::image_number_drawer_t> number;
    std::shared_ptr<battle::shapes::image_number_drawer_t> number_template;
    std::shared_ptr<drawer::group_t> echo_group;

private:
    std::shared_ptr<battle::shapes::image_number_drawer_t> make_number(uint32_t value) const;
};

// The three kinds: the value shown in the counter of that kind; the panel
// stays while the returned token is held.
std::shared_ptr<delay_killer_t> show_counter_1040(core::core_t& core, uint32_t value);
std::shared_ptr<delay_killer_t> show_counter_1045(core::core_t& core, uint32_t value);
std::shared_ptr<delay_killer_t> show_counter_1046(core::core_t& core, uint32_t value);

// ---- signs ----------------------------------------------------------------------------

// Where a sign stands: (x, y) in back-buffer pixels and its scale.
using sign_position_t = std::function<std::pair<std::pair<float, float>, float>()>;

class critical_t : public drawer::node_t,
                   public drawer::pre::node_t,
                   public advancer::node_t,
                   public suicidable_t,
                   public pre_shared::enable_pre_shared_from_this<critical_t> {
public:
    // The echo: a second picture that grows from 1.875 to 2.625 times the
    // sign's scale while fading from 0.75 to 0 in a third of a second.
    class coat_t : public advancer::node_t, public suicidable_t {
    public:
        coat_t(core::core_t& core, critical_t& sign, int32_t id, float scale);
        void advance(inputter::state_t& state) override;
        std::shared_ptr<battle::shapes::image_drawer_t> target;
        pop_fade_t pop;
        float scale;
    };

    // Only through pre_shared_make (make_critical).
    critical_t(const std::shared_ptr<critical_t>& self, core::core_t& core, int32_t id, sign_position_t position);

    void draw(drawer::draw_context_t&) override {}
    void pre_draw(drawer::draw_context_t& context) override;
    void advance(inputter::state_t& state) override;

    // The draw priority of a sign at y: 0xC002 at the top of the back buffer
    // to 0x10002 at its bottom (0xC002 while the height is not known).
    static int32_t priority_at(float y, int back_buffer_height);

    std::shared_ptr<battle::shapes::image_drawer_t> picture;
    sign_position_t position;
    double elapsed = 0.0;
};

void make_critical(core::core_t& core, int32_t id, sign_position_t position);

// ---- element guide --------------------------------------------------------------------

class element_guid_t : public advancer::node_t,
                       public drawer::node_t,
                       public pre_shared::enable_pre_shared_from_this<element_guid_t> {
public:
    static constexpr int32_t kPriority = 0x18008;

    // One picture of an element: a frame at the slot, an inner group that
    // pulses, the picture and an additive glow of it. A live first request
    // pulses the inner group, a live second or third one lights the glow.
    struct slot_t {
        std::shared_ptr<drawer::group_t> frame;
        std::shared_ptr<drawer::group_t> inner;
        std::shared_ptr<battle::shapes::image_drawer_t> picture;
        std::shared_ptr<battle::shapes::image_drawer_t> glow;
        pulse_t glow_state;
        pulse_t pulse_state;
        std::weak_ptr<void> requests[3];
        bool alive[3] = {};
    };
    struct entry_t {
        slot_t slots[2];
    };

    // Only through pre_shared_make (get_element_guide).
    element_guid_t(const std::shared_ptr<element_guid_t>& self, core::core_t& core);

    void draw(drawer::draw_context_t&) override {}
    void advance(inputter::state_t& state) override;
    // The auto-battle mark, made when no holder keeps one.
    std::shared_ptr<void> auto_mark();

    core::core_t* core;
    std::shared_ptr<battle::shapes::image_drawer_t> background;
    std::weak_ptr<battle::shapes::image_drawer_t> auto_mark_picture;
    entry_t entries[6];  // by element; 0 unused
};

// The current guide, or a new one for the core.
std::shared_ptr<element_guid_t> get_element_guide(core::core_t& core);
// The auto mark of the current guide; empty without a guide.
std::shared_ptr<void> request_auto_mark();

}  // namespace ronsel
