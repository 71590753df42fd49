/*
 * Draws the counts of elements 1 to 5 as numbers and animates their changes. A single gauge is
 * reached through a weak global reference, and the free functions at the end forward to it, doing
 * nothing once it is gone. Losses lower a number at once, while each gained point flies from its
 * unit to the number and raises the count by one on landing. Whole sets of values that arrive
 * during a flight wait until the last point has landed. Shown numbers combine the stored count
 * with the reserved amount, and a short-lived enlarged copy of the number marks a raise.
 */
#include "battle/presentation/element_gauge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "battle/system/unit_body.h"
#include "rlib/core.h"
#include "rlib/drawing_tree.h"
#include "rlib/renderer.h"
#include "shell/shell_state.h"

namespace ronsel::battle::Interface {

namespace {

// Weak, so the gauge lives only as long as a caller of make_element_power keeps the answer. After
// that, lock() gives null and the next make builds a new gauge.
std::weak_ptr<element_power_t> g_element_power_ref;

// Marks an absent anchor or offset in a waypoint. It has to be tested with isnan, since NaN
// compares unequal even to itself.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// Slot of each element's number from the gauge's origin (the viewport's
// top-right corner), in virtual-screen units.
constexpr float kGaugeSlots[6][2] = {{0, 0}, {-15, 45}, {-28, 96}, {-82, 98}, {-98, 45}, {-58, 16}};

bool gauge_element(int32_t e) { return e >= 1 && e <= 5; }

void gauge_priority(drawer::node_t& node, int32_t priority) {
    if (node.priority() != priority) node.set_priority(priority);
}

// The parent takes the child weakly, so the caller must hold the shared pointer for as long as the
// child is to be drawn.
void gauge_adopt(drawer::node_t& parent, const std::shared_ptr<drawer::node_t>& child) {
    parent.children().add_weak(child);
}

// The clamp in ep_shown comes before the unsigned cast, so a negative count gives 0 instead of a
// huge number.
std::shared_ptr<shapes::image_number_drawer_t> gauge_number(int32_t value) {
    auto n = std::make_shared<shapes::image_number_drawer_t>(element_power_t::kDigitBase);
    n->set_fit(0, 0);
    n->set_value(uint32_t(ep_shown(value, 0)));
    return n;
}

float gauge_view_scale() { return float(shell::shell_state().view_scale); }

}  // namespace

// The sum is taken in 64 bits, so two 32-bit counts cannot overflow before the clamp. Reserved
// amounts are signed and added: 12 with -5 shows 7, 97 with 10 shows 99, 2 with -5 shows 0.
int32_t ep_shown(int64_t value, int64_t reserved) { return int32_t(std::clamp<int64_t>(value + reserved, 0, 99)); }

// ---- the gauge -------------------------------------------------------------------------------

element_power_t::element_power_t(const std::shared_ptr<element_power_t>& self, core::core_t& core_,
                                 const ep_values_t& values)
    : enable_pre_shared_from_this(self), core(&core_) {
    // Both drawing families: the numbers are drawn, the flyers placed before.
    if (core_.drawer_root)
        core_.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(self)));
    // The list of advancers holds the gauge weakly too; neither this nor the raw core pointer
    // keeps anything alive, so the core must outlast every later use of the gauge.
    core_.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    gauge_priority(*this, kPriority);
    // Entries are indexed by the element number itself. Slot 0 gets neither group nor number here,
    // which is why elements from outside pass gauge_element before they index.
    for (int32_t e = 1; e <= 5; ++e) {
        ep_entry_t& entry = entries[size_t(e)];
        entry.value = values[size_t(e)];
        entry.group = std::make_shared<drawer::group_t>();
        gauge_adopt(*this, entry.group);
        gauge_priority(*entry.group, 2);
        entry.group->attributes.x = kGaugeSlots[e][0];
        entry.group->attributes.y = kGaugeSlots[e][1];
        entry.number = gauge_number(entry.value);
        gauge_adopt(*entry.group, entry.number);
        gauge_priority(*entry.number, 2);
    }
}

// Stores a whole new set and redraws just the numbers that differ. With a core in `pop` each
// changed number also pops; null changes it quietly.
void element_power_t::set_values(const ep_values_t& values, core::core_t* pop) {
    // Points in flight count up to their own end; the values wait for it.
    if (!flyers.empty()) {
        // Only the latest waiting set is kept, and its `pop` is dropped: advance applies it later
        // without the effect.
        pending = std::make_unique<ep_values_t>(values);
        return;
    }
    for (int32_t e = 1; e <= 5; ++e) {
        if (values[size_t(e)] == entries[size_t(e)].value) continue;
        entries[size_t(e)].value = values[size_t(e)];
        refresh(e, pop);
    }
    pending.reset();
}

// Brings the number in line with count plus reservation. The coat made for a pop needs no holder
// here, because it enters the core's owner list in its own constructor.
void element_power_t::refresh(int32_t e, core::core_t* pop) {
    if (!gauge_element(e)) return;
    ep_entry_t& entry = entries[size_t(e)];
    const int32_t shown = ep_shown(entry.value, entry.reserved);
    if (entry.number) entry.number->set_value(uint32_t(shown));
    if (pop && entry.group) (void)pre_shared_make<coat_t>(*pop, *entry.group, shown);
}

// Takes losses first and at once, then turns gains into flyers. Elements outside 1 to 5 and
// amounts of 0 or less are passed over.
void element_power_t::apply_change(const ep_change_t& change) {
    bool raised[6] = {}, lowered[6] = {};
    for (const auto& [e, amount] : change.losses) {
        if (!gauge_element(e) || amount <= 0) continue;
        entries[size_t(e)].value -= amount;
        lowered[e] = true;
    }
    for (const auto& [e, gain] : change.gains) {
        if (!gauge_element(e) || gain.count <= 0) continue;
        ep_entry_t& entry = entries[size_t(e)];
        // Half the height of the unit's figure; of a unit gone, where it was last.
        const win::D3DXVECTOR3 start = unit::unit_t::middle_point(gain.unit);
        const bool has_start = !std::isnan(start.x) && !std::isnan(start.y) && !std::isnan(start.z);
        // A number never drawn has no bounds (they stand at FLT_MAX): the
        // points cannot fly there and are counted at once.
        const bool has_target = entry.number && entry.number->inside_left < FLT_MAX &&
                                entry.number->inside_right < FLT_MAX && entry.number->inside_top < FLT_MAX &&
                                entry.number->inside_bottom < FLT_MAX;
        if (!has_start || !has_target) {
            // Without a flight no landing will ever add these points, so the full gain is added
            // here and the number pops once.
            entry.value += gain.count;
            raised[e] = true;
            continue;
        }
        const float tx = (entry.number->inside_left + entry.number->inside_right) * 0.5f;
        const float ty = (entry.number->inside_top + entry.number->inside_bottom) * 0.5f;
        // Departures are simultaneous but the last leg lengthens by 0.25 s per point: a gain of 3
        // lands 1.0, 1.25 and 1.5 s after launch. The count is left alone here, since advance adds
        // 1 for each landing.
        for (int32_t k = 0; k < gain.count; ++k)
            flyers.push_back(pre_shared_make<flyer_t>(*core, e, start, tx, ty, 0.3 + 0.25 * double(k)));
    }
    // One refresh per element at most. A gain counted at once wins over a loss, so an element with
    // both pops with its net count.
    for (int32_t e = 1; e <= 5; ++e) {
        if (raised[e])
            refresh(e, core);
        else if (lowered[e])
            refresh(e, nullptr);
    }
}

// Sums the reservations that are still held. An expired one drops out, and an element without an
// entry goes back to 0, so each call replaces the earlier reservations completely.
void element_power_t::show_reservations(const ep_reservations_t& reservations) {
    for (int32_t e = 1; e <= 5; ++e) {
        int64_t sum = 0;
        if (auto it = reservations.find(e); it != reservations.end())
            for (const std::weak_ptr<int32_t>& held : it->second)
                if (std::shared_ptr<int32_t> amount = held.lock()) sum += *amount;
        ep_entry_t& entry = entries[size_t(e)];
        entry.reserved = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        if (entry.number) entry.number->set_value(uint32_t(ep_shown(entry.value, entry.reserved)));
    }
}

// Moves the flyers and counts those that land. While the state is not running, flights and waiting
// values both stand still.
void element_power_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    for (auto it = flyers.begin(); it != flyers.end();) {
        if (!(*it)->advance(state.elapsed)) {
            ++it;
            continue;
        }
        // The element is read before the erase, which may destroy the flyer.
        const int32_t e = (*it)->element;
        it = flyers.erase(it);
        if (gauge_element(e)) {
            entries[size_t(e)].value += 1;
            refresh(e, core);
        }
    }
    // Checked after the landings, so a waiting set replaces the counts in the same step in which
    // the last point arrives.
    if (pending && flyers.empty()) {
        const ep_values_t values = *pending;
        set_values(values, nullptr);
    }
}

void element_power_t::pre_draw(drawer::draw_context_t&) {
    for (const std::shared_ptr<flyer_t>& f : flyers) f->pre_draw();
}

// ---- a point in flight ---------------------------------------------------------------------

element_power_t::flyer_t::flyer_t(const std::shared_ptr<flyer_t>&, core::core_t& core, int32_t element_,
                                  const win::D3DXVECTOR3& start, float target_x, float target_y, double final)
    : element(element_) {
    // Four waypoints: the start, a spot beside it reached at 0.6 s, a hold there until 0.7 s, then
    // the number. The last value of each shapes the leg that ends there: halfway in time, exponent
    // 0.2 has covered about 87% of the way (a quick start), 1.5 about 35% (a slow one). The first
    // three are tied to the world point, the last is a plain screen position.
    const float s = gauge_view_scale();
    const float dx = 80.0f * s, dy = -100.0f * s;
    path = {
        {{start.x, start.y, start.z}, {kNoValue, kNoValue}, 0.0, 1.0},
        {{start.x, start.y, start.z}, {dx, dy}, 0.6, 0.2},
        {{start.x, start.y, start.z}, {dx, dy}, 0.7, 1.0},
        {{kNoValue, kNoValue, kNoValue}, {target_x, target_y}, 0.7 + final, 1.5},
    };
    const win::D3DXVECTOR2 at = screen(path[0]);
    const int32_t picture = gauge_element(element) ? element_power_t::kIconBase + element : element_power_t::kIconBase;
    for (int k = 3; k >= 0; --k) {
        auto group = std::make_shared<drawer::group_t>();
        gauge_priority(*group, element_power_t::kFlyerPriority);
        group->attributes.absolute = true;
        group->attributes.x = at.x;
        group->attributes.y = at.y;
        auto icon = std::make_shared<shapes::image_drawer_t>(picture);
        icon->attributes.scale_x = icon->attributes.scale_y = s;
        // Part 0 is the point itself at full strength; the trail parts 1, 2 and 3 fade to 0.8, 0.6
        // and 0.4.
        icon->attributes.alpha = icon->attributes.brightness = 1.0 - double(k) / 5.0;
        gauge_adopt(*group, icon);
        if (core.drawer_root)
            core.drawer_root->add(std::static_pointer_cast<drawer::base_node_t>(std::static_pointer_cast<drawer::node_t>(group)));
        // These shared pointers keep group and icon alive, as the group adopts its icon only
        // weakly.
        parts[size_t(k)] = {std::move(group), std::move(icon)};
    }
    history.emplace(0.0, sample_t{to, from, 0.0f});
}

// A waypoint without an anchor is already in screen coordinates. One with an anchor is projected
// on each call, so it follows the camera, and its offset is added in screen units after the
// projection.
win::D3DXVECTOR2 element_power_t::flyer_t::screen(const waypoint_t& w) const {
    const bool has_offset = !std::isnan(w.offset[0]);
    if (std::isnan(w.anchor[0]) && std::isnan(w.anchor[1]) && std::isnan(w.anchor[2]))
        return {w.offset[0], w.offset[1]};
    const win::D3DXVECTOR3 p = renderer::project(win::D3DXVECTOR3(w.anchor[0], w.anchor[1], w.anchor[2]));
    return has_offset ? win::D3DXVECTOR2(p.x + w.offset[0], p.y + w.offset[1]) : win::D3DXVECTOR2(p.x, p.y);
}

win::D3DXVECTOR2 element_power_t::flyer_t::screen_at(size_t a, size_t b, float progress) const {
    const win::D3DXVECTOR2 p = screen(path[a]), q = screen(path[b]);
    if (p.x == q.x && p.y == q.y) return p;
    return {p.x + (q.x - p.x) * progress, p.y + (q.y - p.y) * progress};
}

// Answers true once the last waypoint is reached. The loop lets one long step cross several
// waypoints. On false, the time lies at or after path[from] and before path[to], which pre_draw
// relies on to divide by a span above zero.
bool element_power_t::flyer_t::advance(double elapsed) {
    time += elapsed;
    while (path[to].time <= time) {
        if (to + 1 == path.size()) {
            // Letting go of the groups and icons ends their drawing with the landing.
            for (part_t& part : parts) part = {};
            return true;
        }
        from = to;
        ++to;
        // The leg into the number starts where the point hangs now.
        waypoint_t& next = path[to];
        if (std::isnan(next.anchor[0]) && std::isnan(next.anchor[1]) && std::isnan(next.anchor[2]) &&
            std::isnan(next.offset[0])) {
            const win::D3DXVECTOR2 at = screen(path[from]);
            next.offset[0] = at.x;
            next.offset[1] = at.y;
        }
    }
    return false;
}

// Places the trail from samples of earlier calls, then the point itself, and records the new
// sample last. Samples hold a leg and a progress instead of a screen point, so the trail also
// stays right when the camera moves.
void element_power_t::flyer_t::pre_draw() {
    // The trail samples of the last 0.15 s (the newest one stays).
    const double cut = time - 0.15;
    while (history.size() > 1 && history.begin()->first <= cut) history.erase(history.begin());
    if (!history.empty()) {
        const size_t n = history.size();
        for (size_t k = 0; k < 3; ++k) {
            // Spreads three parts over the history, the oldest sample going to the faintest part.
            // With 9 samples, parts 3, 2 and 1 take samples 0, 3 and 6; with a single sample all
            // three share it.
            auto it = std::next(history.begin(), std::ptrdiff_t(k * n / 3));
            const win::D3DXVECTOR2 at = screen_at(it->second.from, it->second.to, it->second.progress);
            if (const std::shared_ptr<drawer::group_t>& g = parts[3 - k].first) {
                g->attributes.x = at.x;
                g->attributes.y = at.y;
            }
        }
    }
    if (!parts[0].first) return;
    const waypoint_t& a = path[from];
    const waypoint_t& b = path[to];
    const float progress = float(std::pow((time - a.time) / (b.time - a.time), b.exponent));
    const win::D3DXVECTOR2 at = screen_at(from, to, progress);
    parts[0].first->attributes.x = at.x;
    parts[0].first->attributes.y = at.y;
    history.emplace(time, sample_t{to, from, progress});
}

// ---- the pop of a number ---------------------------------------------------------------------

element_power_t::coat_t::coat_t(const std::shared_ptr<coat_t>& self, core::core_t& core, drawer::group_t& group,
                                int32_t value)
    : target(gauge_number(value)) {
    gauge_priority(*target, 3);
    // Invisible until the first running advance has set a scale and an alpha.
    target->attributes.alpha = 0.0;
    gauge_adopt(group, target);
    core.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(self));
    // The owner list holds the coat until suicide(), whereas the advancers and the group hold coat
    // and number weakly. The enlarged number therefore disappears together with its coat.
    suicidable_t::attach(core.owned, self);
}

// Progress falls by 3 per second, so a full unit lasts a third of a second.
void element_power_t::coat_t::advance(inputter::state_t& state) {
    if (!state.running || progress <= 0.0) return;
    progress -= state.elapsed * 3.0;
    if (progress <= 0.0) {
        progress = 0.0;
        target->attributes.alpha = 0.0;
        // Leaving the owner list may destroy this coat: nothing after it.
        suicide();
        return;
    }
    // The copy grows as it fades: at progress 1 the scale is 2.5 and the alpha 1, at 0.4 they are
    // 3.1 and 0.4, and near 0 the scale approaches 3.5.
    const double scale = ((1.0 - progress) * 0.5 + 1.25) * 2.0;
    target->attributes.scale_x = target->attributes.scale_y = scale;
    target->attributes.alpha = progress * 2.0 * 0.5;
}

// ---- the operations --------------------------------------------------------------------------

std::shared_ptr<element_power_t> make_element_power(core::core_t& core, const ep_values_t& values) {
    // A living gauge is reused with the new values, set without a pop, and the core passed in is
    // then ignored. The caller must keep the answer.
    if (std::shared_ptr<element_power_t> gauge = g_element_power_ref.lock()) {
        gauge->set_values(values, nullptr);
        return gauge;
    }
    std::shared_ptr<element_power_t> gauge = pre_shared_make<element_power_t>(core, values);
    g_element_power_ref = gauge;
    return gauge;
}

std::shared_ptr<element_power_t> current_element_power() { return g_element_power_ref.lock(); }

void set_element_power(const ep_values_t& values) {
    if (std::shared_ptr<element_power_t> gauge = g_element_power_ref.lock()) gauge->set_values(values, nullptr);
}

void set_element_power_popping(core::core_t& core, const ep_values_t& values) {
    if (std::shared_ptr<element_power_t> gauge = g_element_power_ref.lock()) gauge->set_values(values, &core);
}

void show_ep_reservations(const ep_reservations_t& reservations) {
    if (std::shared_ptr<element_power_t> gauge = g_element_power_ref.lock()) gauge->show_reservations(reservations);
}

// Takes ownership of the change, which is gone after the call whether or not a gauge exists to
// show it.
void apply_ep_change(std::unique_ptr<ep_change_t> change) {
    if (!change) return;
    if (std::shared_ptr<element_power_t> gauge = g_element_power_ref.lock()) gauge->apply_change(*change);
}

}  // namespace ronsel::battle::Interface
