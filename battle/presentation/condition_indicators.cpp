/*
 * Runs two timed condition displays from their advance methods. The head marker copies its unit's
 * ids in update(), and advance() steps through that sorted list, making a new icon node for each
 * turn. The field condition fades in, holds, fades out once dismissed, then leaves the core's
 * owner list. make_field_condition ties it to a shared handle whose destruction dismisses it, and
 * two file-wide weak references let a later call find the live pair.
 */
#include "battle/presentation/condition_indicators.h"

#include <algorithm>
#include <limits>

#include "battle/data/master_tables.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"

namespace ronsel {

namespace {

// btCondition flag of the conditions the head marker shows.
constexpr uint32_t kHeadShownFlag = 0x4;
// Where the field condition's icon stands: 10 units left of the right edge
// and 146 below the top of the virtual screen.
constexpr double kFieldIconX = 502.0, kFieldIconY = -142.0;

// Weak, so neither reference prolongs a life: the core's owner list holds the condition and the
// callers hold the handle.
std::weak_ptr<field_condition_t> g_field_condition_ref;
std::weak_ptr<destruct_callback_t> g_field_handle_ref;

void indicators_add_to_core(core::core_t& core, const std::shared_ptr<drawer::node_t>& node) {
    if (core.drawer_root) core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(node));
}

// Sets a draw priority, counting the change only when it differs.
void indicators_priority(drawer::node_t& node, int32_t priority) {
    if (node.priority() != priority) node.set_priority(priority);
}

bool head_shows(int32_t id) {
    const bt_condition_t* record = find_bt_condition(id);
    return record && (record->flags & kHeadShownFlag) != 0;
}

}  // namespace

// ---- head marker ----------------------------------------------------------------------------

head_condition_t::head_condition_t(const std::shared_ptr<head_condition_t>& self, core::core_t* core,
                                   std::weak_ptr<head_unit_getter_t> getter_)
    : enable_pre_shared_from_this(self), getter(std::move(getter_)) {
    if (core) {
        indicators_add_to_core(*core, std::static_pointer_cast<drawer::node_t>(self));
        core->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    }
    update();
}

// The list must end up sorted and free of duplicates, because advance and the test below search it
// by bisection. An icon that is one of several and still listed keeps its remaining time. The
// limit of 1.0 tells the infinite wait from a normal turn, so kHeadIconSeconds must not exceed it,
// or a refresh could cut a turn short. With the getter expired, the old list and timer stand.
void head_condition_t::update() {
    std::shared_ptr<head_unit_getter_t> g = getter.lock();
    if (!g) return;
    ids = g->shown_ids();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Only a lone icon waits longer than one interval: it gives way at once.
    if (remaining > 1.0)
        remaining = 0.0;
    else if (current == 0 || !std::binary_search(ids.begin(), ids.end(), current))
        remaining = 0.0;
}

void head_condition_t::advance(inputter::state_t& state) {
    // Pausing stops the countdown but not the alpha update below. An infinite wait stays infinite
    // under the subtraction.
    if (state.running) remaining -= state.elapsed;
    if (remaining > 0.0) {
        refresh_alpha();
        return;
    }
    // The next displayable id after the current one, wrapping round once.
    const size_t n = ids.size();
    // Works even if current has left the list. With ids 3, 7, 9 and current 7, first is 2 and the
    // loop tries 9, 3, then 7: current comes last, so it is found again only when no other id can
    // be shown. An empty list skips the loop, and with it a modulo by zero.
    const size_t first = size_t(std::upper_bound(ids.begin(), ids.end(), current) - ids.begin());
    int32_t found = 0;
    bool any = false;
    for (size_t k = 0; k < n && !any; ++k) {
        const int32_t id = ids[(first + k) % n];
        if (head_shows(id)) {
            found = id;
            any = true;
        }
    }
    // With nothing to show, the infinite wait lasts until update() sets it back to 0.
    if (!any) {
        remaining = std::numeric_limits<double>::infinity();
        icon.reset();
        frame.reset();
        return;
    }
    // Back at the current id: it is the only one shown, and it stays.
    remaining = found == current ? std::numeric_limits<double>::infinity() : kHeadIconSeconds;
    // A newly shown lone icon first gets an ordinary 0.75 s turn; the next search lands on it
    // again and makes the wait infinite.
    current = found;
    // The frame is kept across icon changes and, when made, takes the flips stored before it
    // existed. The icon is not flipped.
    if (!frame) {
        frame = std::make_shared<battle::shapes::image_drawer_t>(kHeadFrameImage);
        frame->attributes.scale_x = flip_x;
        frame->attributes.scale_y = flip_y;
        drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(frame));
    }
    icon = std::make_shared<battle::shapes::image_drawer_t>(found);
    drawer::node_t::children().add_weak(std::static_pointer_cast<drawer::node_t>(icon));
    refresh_alpha();
}

void head_condition_t::refresh_alpha() {
    if (!frame && !icon) return;
    std::shared_ptr<head_unit_getter_t> g = getter.lock();
    if (!g) return;
    const double alpha = g->figure_alpha();
    if (frame) frame->attributes.alpha = alpha;
    if (icon) icon->attributes.alpha = alpha;
}

void head_condition_t::set_flip_x(bool flipped) {
    const float v = flipped ? -1.0f : 1.0f;
    if (v == flip_x) return;
    flip_x = v;
    if (frame) frame->attributes.scale_x = v;
}

void head_condition_t::set_flip_y(bool flipped) {
    const float v = flipped ? -1.0f : 1.0f;
    if (v == flip_y) return;
    flip_y = v;
    if (frame) frame->attributes.scale_y = v;
}

void head_condition_t::set_position(double x, double y) {
    drawer::node_t::attributes.x = x;
    drawer::node_t::attributes.y = y;
}

void head_condition_t::set_sizes(double width, double height) {
    drawer::node_t::attributes.scale_x = width;
    drawer::node_t::attributes.scale_y = height;
}

bool head_condition_t::set_draw_order(int32_t order) {
    if (drawer::node_t::priority() == order) return false;
    drawer::node_t::set_priority(order);
    return true;
}

std::shared_ptr<head_condition_t> make_head_condition(core::core_t* core, std::weak_ptr<head_unit_getter_t> getter) {
    return pre_shared_make<head_condition_t>(core, std::move(getter));
}

// ---- field conditions ------------------------------------------------------------------------

field_condition_t::field_condition_t(const std::shared_ptr<field_condition_t>& self, core::core_t& core,
                                     int32_t id_, double speed_)
    : id(id_), speed(speed_) {
    suicidable_t::attach(core.owned, self);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
}

// Explicit resets release the panel before the icon; left to member destruction, the order would
// be the reverse of declaration, icon first.
field_condition_t::~field_condition_t() {
    panel.reset();
    icon.reset();
}

// fade is kept, so the fade-out starts from the opacity reached: dismissed at 0.6 with speed 2, it
// takes 0.3 s.
void field_condition_t::dismiss() {
    if (state < 0) return;
    state = -1;
    on_state(-1);
}

void field_condition_t::set_alphas(double alpha) {
    if (panel) panel->attributes.alpha = alpha;
    if (icon) icon->attributes.alpha = alpha;
}

void field_condition_t::advance(inputter::state_t& context) {
    if (!context.running || state == 0) return;
    if (state == 1) {
        fade += context.elapsed * speed;
        if (fade >= 1.0) {
            fade = 1.0;
            state = 0;
            on_state(0);
        }
        set_alphas(fade);
        return;
    }
    // Fading out. A condition dismissed before it showed at all (fade 0)
    // goes at once rather than staying in the owner list for ever.
    if (fade > 0.0) fade -= context.elapsed * speed;
    if (fade > 0.0) {
        set_alphas(fade);
        return;
    }
    set_alphas(0.0);
    // Leaving the owner list may destroy this condition: nothing after it.
    suicide();
}

// A result of 0 still gets a panel in attach_parts, an invisible one; only id 0 goes without.
uint32_t field_condition_tint(int32_t condition_id) {
    if (condition_id == 0x02400001) return 0x40FFFFFFu;
    if (condition_id == 0x02400002) return 0x50000000u;
    return 0u;
}

image_field_condition_t::image_field_condition_t(const std::shared_ptr<image_field_condition_t>& self,
                                                 core::core_t& core, int32_t condition_id)
    : field_condition_t(self, core, condition_id, 2.0), enable_pre_shared_from_this(self) {
    attach_parts(core, condition_id, std::make_shared<battle::shapes::image_drawer_t>(condition_id), kFieldIconX,
                 kFieldIconY);
}

// Both parts start at alpha 0, matching a fade that has not begun. Call this before the fade-in
// ends: in state 0 advance no longer writes alphas, so new parts would stay invisible.
void image_field_condition_t::attach_parts(core::core_t& core, int32_t condition_id,
                                           std::shared_ptr<battle::shapes::image_drawer_t> picture, double x,
                                           double y) {
    if (condition_id == 0) {
        panel.reset();
    } else {
        // Over the whole virtual screen (the container's origin is its centre).
        panel = std::make_shared<battle::shapes::panel_drawer_t>(1024.0f, 576.0f, field_condition_tint(condition_id));
        panel->attributes.alpha = 0.0;
        indicators_priority(*panel, kPanelPriority);
        indicators_add_to_core(core, panel);
    }
    icon = std::move(picture);
    if (icon) {
        icon->attributes.alpha = 0.0;
        icon->attributes.x = x;
        icon->attributes.y = y;
        indicators_priority(*icon, kIconPriority);
        indicators_add_to_core(core, icon);
    }
}

// The guard test keeps the callback from running once the guarded object is gone. A default-made
// handle has no callback and does nothing.
destruct_callback_t::~destruct_callback_t() {
    if (callback && !guard.expired()) callback();
    callback = nullptr;
    guard.reset();
}

// The caller has to keep the result: dropping the only handle to a new condition dismisses it
// before it has shown.
std::shared_ptr<destruct_callback_t> make_field_condition(core::core_t& core, int32_t condition_id) {
    std::shared_ptr<destruct_callback_t> handle = g_field_handle_ref.lock();
    std::shared_ptr<field_condition_t> condition = g_field_condition_ref.lock();
    if (condition && condition->matches(condition_id)) {
        if (handle) return handle;
    } else {
        if (condition) {
            // Other holders may still keep the old handle; when it goes later, dismiss() finds
            // state -1 and does nothing. The old condition fades out while the new one fades in.
            handle.reset();
            condition->dismiss();
        }
        condition = pre_shared_make<image_field_condition_t>(core, condition_id);
        g_field_condition_ref = condition;
    }
    // A strong pointer in the callback would keep the condition alive as long as the handle, even
    // after its fade-out.
    std::weak_ptr<field_condition_t> weak = condition;
    auto made = std::make_shared<destruct_callback_t>(
        [weak] {
            if (std::shared_ptr<field_condition_t> live = weak.lock()) live->dismiss();
        },
        weak);
    g_field_handle_ref = made;
    return made;
}

// A dismissed condition is still returned until it is destroyed, unless a new one has replaced it;
// the result is null when none lives.
std::shared_ptr<field_condition_t> current_field_condition() { return g_field_condition_ref.lock(); }

}  // namespace ronsel
