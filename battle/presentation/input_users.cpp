/*
 * Keeps what the input shows around a unit in step with that unit, and holds back the points that
 * given orders will cost. A user_t subscribes to its unit's changes and to its body's placement;
 * each placement call moves the foot display and the followers and renews their draw order.
 * Callbacks reach users and displays through weak references, while the user owns the
 * subscriptions. Input phases reserve points through make_ep_holders, and the reservation lasts as
 * long as the returned holder.
 */
#include "battle/presentation/input_users.h"

#include <limits>
#include <utility>

#include "battle/presentation/element_gauge.h"
#include "battle/presentation/field_panels.h"
#include "battle/system/battle_system.h"
#include "battle/system/calc/calculation.h"
#include "battle/presentation/input_top_level.h"
#include "battle/system/unit_body.h"

namespace ronsel::battle::phase {

namespace {

constexpr uint32_t kUserCellColour = 0x80FFFF40u;

// Passes the unit's change notifications on to the foot display under it.
class foot_display_observer_t : public unit::unit_observer_t {
public:
    // The observer holds the display weakly, so it never prolongs its life; once the display is
    // gone, notifications do nothing.
    explicit foot_display_observer_t(std::weak_ptr<foot_status_t> display) : display_(std::move(display)) {}
    void unit_changed(unit::unit_t&) override {
        if (std::shared_ptr<foot_status_t> d = display_.lock()) d->on_unit_changed();
    }
    void unit_going(unit::unit_t&) override {
        if (std::shared_ptr<foot_status_t> d = display_.lock()) d->on_unit_destroyed();
    }

private:
    std::weak_ptr<foot_status_t> display_;
};

// Places a display at a screen point with the figure's size and the draw
// order; true when its order changed.
bool place_user_display(drawer::node_t& node, double x, double y, double scale, int32_t order) {
    node.attributes.x = x;
    node.attributes.y = y;
    node.attributes.scale_x = node.attributes.scale_y = scale * kUserDisplayScale;
    // Position and scale are already updated at this point; only the priority change is skipped
    // when the order is the same.
    if (node.priority() == order) return false;
    node.set_priority(order);
    return true;
}

}  // namespace

// The sum is formed unsigned because it may wrap, and signed overflow would be undefined.
int32_t user_draw_order(int32_t visual_order_key) {
    return int32_t(uint32_t(visual_order_key) + kUserDrawOrderOffset);
}

user_t::user_t(const std::shared_ptr<user_t>& self, unit::unit_t& u)
    : logical_user_t(self, u) {
    // NaN stands for no reserved point. It compares unequal even to itself, so test for it with
    // isnan, not with ==.
    const float none = std::numeric_limits<float>::quiet_NaN();
    reserved_point = {none, none, none};
    std::shared_ptr<core::core_t> battle = u.core.lock();
    if (battle) {
        foot_status = make_foot_status(*battle, u.unit_id, u.side,
                                       std::weak_ptr<foot_unit_getter_t>(std::shared_ptr<foot_unit_getter_t>(self)));
        // Placed at the unit's foot point in screen pixels, not from the
        // middle of the battle screen.
        foot_status->attributes.absolute = true;
        auto observer = std::make_shared<foot_display_observer_t>(foot_status);
        u.add_observer(observer);
        connections.push_back(observer);
    }
    // The subscription keeps only a weak reference: a user that is gone (or
    // a copy that outlives it) is never called back through a stale pointer.
    if (u.body) {
        std::weak_ptr<user_t> weak = self;
        connections.push_back(u.body->body().add_placement_listener(
            [weak](const win::D3DXVECTOR3& screen, const win::D3DXVECTOR3& foot) {
                if (std::shared_ptr<user_t> user = weak.lock()) user->follow_unit(screen, foot);
            }));
    }
}

// The copy shares the foot display, marks and subscriptions with its source, so marks stay up
// until both let go. The placement listener still points at the source: the copy's own draw_order
// keeps the value it had when copied.
user_t::user_t(const std::shared_ptr<user_t>& self, const user_t& source)
    : logical_user_t(self, source),
      order_number(source.order_number),
      reserved_point(source.reserved_point),
      connections(source.connections),
      marks(source.marks),
      foot_status(source.foot_status),
      followers(source.followers),
      draw_order(source.draw_order) {}

// Releases what is shown before the subscriptions, in a fixed order that does not depend on how
// the fields are declared.
user_t::~user_t() {
    followers.clear();
    foot_status.reset();
    marks.clear();
    connections.clear();
}

std::shared_ptr<user_t> make_user(unit::unit_t& unit) { return pre_shared_make<user_t>(unit); }

std::shared_ptr<user_t> copy_user(const user_t& source) { return pre_shared_make<user_t>(source); }

int32_t user_t::element() { return unit ? unit->attack_element() : 0; }

void user_t::vitals(float out[2]) {
    const unit::visual_status_t& shown = unit->shown_status();
    out[0] = shown.hp;
    out[1] = shown.mp;
}

// The pointer refers to a member of this user: the next call overwrites the values, and they are
// gone with the user.
const float* user_t::max_vitals() {
    const unit::visual_status_t& shown = unit->shown_status();
    limits_[0] = shown.max_hp;
    limits_[1] = shown.max_mp;
    return limits_;
}

void user_t::mark() {
    // The old marks are kept until the new ones exist, so marking an already marked user leaves no
    // gap between them. Without a unit this just clears the marks.
    std::vector<std::shared_ptr<void>> old = std::move(marks);
    marks.clear();
    if (unit) {
        marks.push_back(unit->selection_token());
        // The unit's cell in half-transparent yellow under the lowest layer.
        if (std::shared_ptr<core::core_t> battle = unit->core.lock())
            marks.push_back(Interface::show_layer_cell(*battle, kUserCellColour, {unit->grid_x, unit->grid_y, unit->side},
                                                       0));
    }
    old.clear();
}

void user_t::clear_marks() { marks.clear(); }

void user_t::refresh_permission() {
    if (unit) permission = unit->command_permissions();
}

void user_t::follow_unit(const win::D3DXVECTOR3&, const win::D3DXVECTOR3& foot) {
    if (!unit || !unit->body) return;
    const unit::detail::inner_t& visual = unit->body->body();
    draw_order = user_draw_order(visual.draw_order);
    const double scale = double(visual.screen_scale);
    if (foot_status) place_user_display(*foot_status, foot.x, foot.y, scale, draw_order);
    for (const std::weak_ptr<drawer::node_t>& ref : followers)
        if (std::shared_ptr<drawer::node_t> node = ref.lock())
            place_user_display(*node, foot.x, double(foot.y) - 0.3 * double(visual.screen_height), scale, draw_order);
}

// ---- the input phase base

ep_holders_t::~ep_holders_t() {
    // The handles must go first, since held_modifiers is read again below and would otherwise
    // still include them.
    handles.clear();
    // The gauge no longer counts what these commands held back.
    if (std::shared_ptr<core::core_t> core = battle.lock())
        if (auto* b = dynamic_cast<system_t*>(core.get()))
            if (b->unit_set) Interface::show_ep_reservations(b->unit_set->held_modifiers());
}

// top_level is a plain pointer and does not by itself keep the owner alive. A null owner leaves
// system null too, which make_ep_holders checks for.
input_phase_t::input_phase_t(const std::shared_ptr<input_phase_t>& self,
                             const std::shared_ptr<input_top_level_t>& owner, device by, const char* name,
                             bool anchor)
    : phase_t(self, owner, by, name, anchor), top_level(owner.get()), system(owner ? owner->system : nullptr) {}

// Adds up the costs of the stored orders by point type and holds one modifier for each type. Two
// orders costing 3 and 2 of the same type give a single modifier of -5. Null means that no order
// has a skill, or that there is no unit set to hold against.
std::shared_ptr<ep_holders_t> input_phase_t::make_ep_holders() {
    if (!top_level || !system || !system->unit_set) return nullptr;
    std::map<int32_t, int32_t> deltas;
    for (const std::shared_ptr<calculator::command_t>& order : top_level->orders)
        if (order && order->skill) deltas[order->skill->point_type] -= order->skill->point_cost;
    if (deltas.empty()) return nullptr;
    auto holder = std::make_shared<ep_holders_t>(system->weak_from_this());
    for (const auto& [type, delta] : deltas) holder->handles.push_back(system->unit_set->hold_modifier(1, type, delta));
    // The gauge is refreshed only after all modifiers are held, so it shows the full reservation
    // in one step.
    Interface::show_ep_reservations(system->unit_set->held_modifiers());
    return holder;
}

}  // namespace ronsel::battle::phase
