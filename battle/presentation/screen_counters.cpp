/*
 * Number panels, unit signs and the element guide are built as drawing nodes and animated by game
 * time; each advance() returns early while the context is not running. Constructors hang the new
 * object on the core's drawing root, when there is one, and on its advancer list. Counters and
 * signs also attach to core.owned and end by suicide(), while the guide lives only by the pointers
 * its users hold. Panels and the guide are found again through weak globals, so a second request
 * joins the running one. Child nodes are linked weakly and need an owner elsewhere.
 */
#include "battle/presentation/screen_counters.h"

#include <algorithm>
#include <cmath>

#include "rlib/core.h"
#include "rlib/screen.h"
#include "shell/shell_state.h"

namespace ronsel {

namespace {

double counters_view_scale() { return shell::shell_state().view_scale; }

// A core without a drawing root is accepted: the node is then simply not drawn, while its
// advancing goes on.
void counters_add_to_core(core::core_t& core, const std::shared_ptr<drawer::base_node_t>& node) {
    if (core.drawer_root) core.drawer_root->add(node);
}

// The parent gets only a weak link, so the caller must keep a shared_ptr to the child for as long
// as it is to be drawn. Dropping that pointer is also how a child is taken off the tree.
template <class Parent, class Child>
void counters_adopt(Parent& parent, const std::shared_ptr<Child>& child) {
    parent.children().add_weak(std::static_pointer_cast<drawer::node_t>(child));
}

// The current token of each counter kind.
std::weak_ptr<delay_killer_t> g_counter_slots[3];
// Weak, so that this global does not keep the guide alive after its users let go.
std::weak_ptr<element_guid_t> g_element_guide;

}  // namespace

// ---- counters -------------------------------------------------------------------------

counter_t::counter_t(const std::shared_ptr<counter_t>& self, core::core_t& core, const look_t& look)
    : enable_pre_shared_from_this(self),
      number_offset{look.number_x, look.number_y},
      digit_base(look.digit_base),
      suffix(look.suffix) {
    // The self pointer is handed in, so the counter can register itself while it is still being
    // constructed.
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    counters_add_to_core(core, std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(self)));
    suicidable_t::attach(core.owned, self);

    // Matches the starting phase of 0: the panel is invisible until advance() begins the entry.
    body = std::make_shared<drawer::group_t>();
    body->attributes.alpha = 0.0;
    counters_adopt(*this, body);
    label = std::make_shared<battle::shapes::image_drawer_t>(look.label);
    counters_adopt(*body, label);
    if (look.second_label != 0) {
        second_label = std::make_shared<battle::shapes::image_drawer_t>(look.second_label);
        counters_adopt(*body, second_label);
    }
    number_group = std::make_shared<drawer::group_t>();
    number_group->attributes.x = number_offset[0];
    number_group->attributes.y = number_offset[1];
    counters_adopt(*body, number_group);
    // Both numbers start at 0, so a fresh panel asked to show 0 finds nothing changed in
    // set_value() and makes no pop.
    number = make_number(0);
    counters_adopt(*number_group, number);

    // Hangs on the counter itself and not on body, so the slide and the fade that advance()
    // applies to body leave the pops alone.
    echo_group = std::make_shared<drawer::group_t>();
    echo_group->attributes.x = number_offset[0];
    echo_group->attributes.y = number_offset[1];
    counters_adopt(*this, echo_group);
    // An invisible number that remembers the last value popped and gives the row width by which
    // echo_group is placed.
    number_template = make_number(0);
    number_template->attributes.alpha = 0.0;
    counters_adopt(*echo_group, number_template);
}

std::shared_ptr<battle::shapes::image_number_drawer_t> counter_t::make_number(uint32_t value) const {
    auto n = std::make_shared<battle::shapes::image_number_drawer_t>(digit_base);
    n->set_value(value);
    if (suffix != 0) n->set_suffix(suffix);
    return n;
}

void counter_t::set_value(uint32_t n) {
    // The number is centred on its group: half its width to the right keeps
    // its left edge at the offset.
    if (number->value != n) {
        number->set_value(n);
        // With number_x 136 and a row 40 wide the group goes to 136 + 20 = 156. The width depends
        // on the digits, so this must follow set_value() on the number.
        number_group->attributes.x = number_offset[0] + 0.5 * number->row_width();
    }
    if (number_template->value != n) {
        number_template->set_value(n);
        echo_group->attributes.x = number_offset[0] + 0.5 * number_template->row_width();
        // Each change adds its own echo, so quick changes overlap and a pop under way is not cut
        // short. Asking again for the same value adds none.
        echo_t echo{make_number(n), {}};
        echo.target->attributes.alpha = 0.0;
        echo.pop.remaining = 1.0;
        // A raw pointer to the picture that echo.target owns. It stays valid when the echo is
        // moved into the deque, because only the owning pointer moves and not the picture.
        echo.pop.node = echo.target.get();
        counters_adopt(*echo_group, echo.target);
        echoes.push_back(std::move(echo));
    }
}

void counter_t::advance(inputter::state_t& context) {
    if (!context.running) return;
    const double dt = context.elapsed;
    // A step that reports its end erases the echo, which gives up its hold on the picture. Pops
    // run on in every state, also while the panel leaves.
    for (auto it = echoes.begin(); it != echoes.end();) {
        if (it->pop.step(dt, 1.0, 1.0))
            it = echoes.erase(it);
        else
            ++it;
    }
    // Taken before the state can change below; otherwise the frame that sets state to 0 would skip
    // the final placement.
    const bool moving = state != 0;
    if (state == -1) {
        // Entry takes 0.1 s: with frames of 0.016 s the phase grows by 0.16 and is cut to 1 on the
        // seventh.
        phase += 10.0 * dt;
        if (phase >= 1.0) {
            phase = 1.0;
            state = 0;
        }
    } else if (state == 1) {
        // Leaving takes 0.5 s from fully in. A panel killed during its entry goes back from the
        // phase it had reached, so it does not jump.
        phase -= 2.0 * dt;
        if (phase <= 0.0) {
            phase = 0.0;
            // Leaving the owner list may destroy this counter: nothing after it.
            suicide();
            return;
        }
    }
    // The frame that completes the entry places the panel fully in too.
    if (moving) {
        // The root makes the panel appear early in the slide: at phase 0.25 the alpha is already
        // 0.5, while x is still -150 times the view scale.
        body->attributes.alpha = std::sqrt(phase);
        body->attributes.x = (1.0 - phase) * -200.0 * double(float(counters_view_scale()));
    }
}

namespace {

struct counter_kind_t {
    counter_t::look_t look;
    float top;  // virtual-screen units below the viewport's top
};

// Returns the token of the panel in this slot, making both when needed. The slot holds the token
// weakly, so the caller must keep the result or the panel starts to leave. The core is used only
// when a new panel is made.
std::shared_ptr<delay_killer_t> show_counter(core::core_t& core, int slot, const counter_kind_t& kind,
                                             uint32_t value) {
    std::shared_ptr<delay_killer_t> token = g_counter_slots[slot].lock();
    std::shared_ptr<counter_t> counter = token ? std::dynamic_pointer_cast<counter_t>(token->target) : nullptr;
    // A leaving panel is not called back: it finishes its slide under core.owned while a new one
    // enters and takes over the slot.
    if (!counter || counter->state >= 1) {
        counter = pre_shared_make<counter_t>(core, kind.look);
        token = std::make_shared<delay_killer_t>(counter);
        g_counter_slots[slot] = token;
    }
    counter->set_value(value);
    // The place is worked out at each call, so a changed viewport or scale reaches a running panel
    // with the next value shown. With top 42 and a scale of 1.5 the panel lies 63 pixels below the
    // viewport's top.
    const win::RECT v = current_screen_layout().viewport;
    const float scale = float(counters_view_scale());
    counter->attributes.absolute = true;
    counter->attributes.x = double(v.left);
    counter->attributes.y = double(v.top) + double(kind.top) * double(scale);
    counter->attributes.scale_x = counter->attributes.scale_y = scale;
    return token;
}

}  // namespace

// The look's values are label, second label, digit base, suffix and the number's x and y; the last
// value is the panel's top.
std::shared_ptr<delay_killer_t> show_counter_1040(core::core_t& core, uint32_t value) {
    return show_counter(core, 0, {{1040, 1042, 120, 0, 136.0f, 2.0f}, 42.0f}, value);
}
std::shared_ptr<delay_killer_t> show_counter_1045(core::core_t& core, uint32_t value) {
    return show_counter(core, 1, {{1045, 1047, 140, 0, 136.0f, 2.0f}, 42.0f}, value);
}
// The one kind without a second label and with a suffix, which make_number() sets on the number
// and on each of its echoes.
std::shared_ptr<delay_killer_t> show_counter_1046(core::core_t& core, uint32_t value) {
    return show_counter(core, 2, {{1046, 0, 160, 170, 24.0f, 0.0f}, 100.0f}, value);
}

// ---- signs ----------------------------------------------------------------------------

critical_t::coat_t::coat_t(core::core_t& core, critical_t& sign, int32_t id, float scale)
    : target(std::make_shared<battle::shapes::image_drawer_t>(id)), scale(scale) {
    // Hidden until the first step of the pop gives it an alpha.
    target->attributes.alpha = 0.0;
    // The sign links the picture weakly and the coat owns it, so the echo goes from the sign's
    // tree when the coat ends.
    sign.drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(target));
    pop.remaining = 1.0;
    pop.node = target.get();
}

// The growth is multiplied by the scale taken when the sign was made, so the echo fits the sign's
// size at that moment and does not follow later changes.
void critical_t::coat_t::advance(inputter::state_t& context) {
    if (!context.running) return;
    // Leaving the owner list may destroy this coat: nothing after it.
    if (pop.step(context.elapsed, 1.5, 1.5 * double(scale))) suicide();
}

critical_t::critical_t(const std::shared_ptr<critical_t>& self, core::core_t& core, int32_t id,
                       sign_position_t position_)
    : enable_pre_shared_from_this(self),
      picture(std::make_shared<battle::shapes::image_drawer_t>(id)),
      position(std::move(position_)) {
    // Registered through the given self pointer. Attaching to core.owned is what keeps the sign
    // alive, since make_critical() drops its own pointer.
    counters_add_to_core(core, std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(self)));
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    suicidable_t::attach(core.owned, self);
    attributes.absolute = true;
    drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(picture));
    // A position function is called here already, before the first draw, so it must be able to
    // answer at once. Without one the scale is 1.
    const float s = position ? position().second : 1.0f;
    // The sign keeps no pointer to its coat: the coat lives by core.owned and ends by its own
    // suicide().
    auto coat = std::make_shared<coat_t>(core, *this, id, s);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(coat));
    suicidable_t::attach(core.owned, coat);
}

int32_t critical_t::priority_at(float y, int back_buffer_height) {
    // The height is mapped onto a span of 16384 priorities: y 540 of 1080 gives 49154 + 8192 =
    // 57346.
    const double at = 49154.0 + double(y) / double(back_buffer_height) * 16384.0;
    // A back buffer of no height (a minimised window) or a point that is no
    // number puts the sign at the top.
    if (!std::isfinite(at)) return 49154;
    // A unit above or below the screen gets the priority of the nearer edge. The test for finite
    // values must come first, as converting a NaN to an integer is undefined.
    return int32_t(std::clamp(at, 49154.0, 65538.0));
}

// Asks for the position again before each draw, so the sign follows its unit. Without a position
// function the place, scale and priority stay as they were.
void critical_t::pre_draw(drawer::draw_context_t&) {
    if (!position) return;
    const auto [point, s] = position();
    attributes.x = point.first;
    attributes.y = point.second;
    // The scale goes on the picture and not on the sign, because the coat's picture is also a
    // child of the sign and already has the scale in its pop.
    picture->attributes.scale_x = picture->attributes.scale_y = s;
    const int32_t priority = priority_at(point.second, current_screen_layout().height);
    if (priority != drawer::node_t::priority()) drawer::node_t::set_priority(priority);
}

void critical_t::advance(inputter::state_t& context) {
    if (!context.running) return;
    elapsed += context.elapsed;
    // Full for the first 0.5 s, then linear down to 0 at 0.99 s: at 0.745 s the alpha is 0.5.
    if (elapsed > 0.5) picture->attributes.alpha = 1.0 - (elapsed - 0.5) / 0.49;
    // Leaving the owner list may destroy this sign: nothing after it.
    if (elapsed >= 0.99) suicide();
}

void make_critical(core::core_t& core, int32_t id, sign_position_t position) {
    (void)pre_shared_make<critical_t>(core, id, std::move(position));
}

// ---- element guide --------------------------------------------------------------------

namespace {

struct guide_slot_place_t {
    float x, y;
};
// By element 1..5: slot 1 (picture 1130 + element), slot 2 (picture 1120 + element).
constexpr guide_slot_place_t kGuideSlots[5][2] = {
    {{-19, 41}, {-18, 71}}, {{-32, 92}, {-60, 104}}, {{-86, 94}, {-103, 72}},
    {{-102, 41}, {-86, 25}}, {{-62, 12}, {-35, 23}},
};

}  // namespace

// Unlike the counters and signs, the guide is not attached to core.owned, so whoever gets it from
// get_element_guide() must hold it.
element_guid_t::element_guid_t(const std::shared_ptr<element_guid_t>& self, core::core_t& core_)
    : enable_pre_shared_from_this(self), core(&core_),
      background(std::make_shared<battle::shapes::image_drawer_t>(1090)) {
    counters_add_to_core(core_, std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(self)));
    core_.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    drawer::node_t::set_priority(kPriority);
    counters_adopt(*this, background);
    for (int element = 1; element <= 5; ++element) {
        for (int k = 0; k < 2; ++k) {
            slot_t& slot = entries[element].slots[k];
            const guide_slot_place_t at = kGuideSlots[element - 1][k];
            // Element 3 gets picture 1133 at (-86, 94) and picture 1123 at (-103, 72).
            const int32_t id = (k == 0 ? 1130 : 1120) + element;
            slot.frame = std::make_shared<drawer::group_t>();
            slot.frame->attributes.x = at.x;
            slot.frame->attributes.y = at.y;
            counters_adopt(*this, slot.frame);
            // The offset sits on frame and the scale on inner, so a pulse grows the picture about
            // its own place and does not shift it along the guide.
            slot.inner = std::make_shared<drawer::group_t>();
            counters_adopt(*slot.frame, slot.inner);
            slot.picture = std::make_shared<battle::shapes::image_drawer_t>(id);
            counters_adopt(*slot.inner, slot.picture);
            slot.glow = std::make_shared<battle::shapes::image_drawer_t>(id);
            slot.glow->attributes.alpha = 0.0;
            counters_adopt(*slot.inner, slot.glow);
            for (pulse_t* p : {&slot.glow_state, &slot.pulse_state}) p->time() = p->target() = -1.0;
        }
    }
}

void element_guid_t::advance(inputter::state_t& context) {
    if (!context.running) return;
    const double dt = context.elapsed;
    for (entry_t& entry : entries) {
        for (slot_t& slot : entry.slots) {
            // Entry 0 is not filled by the constructor and has no nodes to animate.
            if (!slot.inner) continue;
            bool alive[3];
            // Requests are weak pointers, so the end of one is noticed here by polling, at the
            // next running frame.
            for (int i = 0; i < 3; ++i) alive[i] = !slot.requests[i].expired();
            // Started only when the request appears or ends; starting it on each frame of a held
            // request would keep restarting the pulse.
            if (alive[0] != slot.alive[0]) slot.pulse_state.start(alive[0], alive[0]);
            const bool glow = alive[1] || alive[2];
            // The two glow requests count as one: when one ends while the other lives, or takes
            // over within the same frame, the glow goes on undisturbed.
            if (glow != (slot.alive[1] || slot.alive[2])) slot.glow_state.start(glow, false);
            // Must come after both comparisons, which need the previous frame's flags.
            std::copy(alive, alive + 3, slot.alive);
            if (slot.pulse_state.running()) {
                // A pulse value of 0.4 gives a scale of 1.1, and 1 gives 1.25.
                const double s = 1.0 + 0.25 * slot.pulse_state.value(2.0 * dt);
                slot.inner->attributes.scale_x = slot.inner->attributes.scale_y = s;
            }
            if (slot.glow_state.running()) {
                const double a = slot.glow_state.value(4.0 * dt);
                slot.glow->attributes.alpha = a;
                slot.glow->attributes.blend_index = a > 0.0 ? 2 : -1;
            }
        }
    }
}

// The guide and its child list hold the mark weakly, so the returned pointer is what keeps it on
// screen. Later callers share the same mark, which goes with the last of them.
std::shared_ptr<void> element_guid_t::auto_mark() {
    if (std::shared_ptr<battle::shapes::image_drawer_t> mark = auto_mark_picture.lock()) return mark;
    auto mark = std::make_shared<battle::shapes::image_drawer_t>(1092);
    mark->set_priority(1);
    counters_adopt(*this, mark);
    auto_mark_picture = mark;
    return mark;
}

std::shared_ptr<element_guid_t> get_element_guide(core::core_t& core) {
    if (std::shared_ptr<element_guid_t> guide = g_element_guide.lock()) return guide;
    std::shared_ptr<element_guid_t> guide = pre_shared_make<element_guid_t>(core);
    g_element_guide = guide;
    return guide;
}

// Does not make a guide: without a current one the caller gets an empty pointer and has to ask
// again later.
std::shared_ptr<void> request_auto_mark() {
    if (std::shared_ptr<element_guid_t> guide = g_element_guide.lock()) return guide->auto_mark();
    return {};
}

}  // namespace ronsel
