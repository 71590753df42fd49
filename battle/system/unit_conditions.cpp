/*
 * Keeps the timed conditions of a unit as a map from passive command to entry, and links a unit to
 * its status panel through shared tokens. Adding a condition stores absolute expiry turns, tick
 * advances the turn counter and prunes them, and the collect methods report what remains as
 * command counts. Changes to the map drop the unit data's status cache, because its results depend
 * on those commands. The icon display reads the shown ids back through a weak pointer and is moved
 * by a listener on the unit's body.
 */
#include "battle/system/unit_conditions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "battle/data/bt_log.h"
#include "foundation/values/logstream.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "rlib/puppet.h"

namespace ronsel::battle::unit {

namespace {

// The offset counts bytes and must leave four bytes inside the record. Copying them avoids reading
// the record through a pointer of another type.
int32_t record_word(const bt_condition_t& record, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + offset, sizeof v);
    return v;
}

}  // namespace

std::optional<std::pair<int32_t, int32_t>> condition_range(const bt_condition_t& record, int32_t k) {
    switch (k) {
        case 1: return std::pair{record.min_turns, record.max_turns};
        case 2: return std::pair{record.min_turns_2, record.max_turns_2};
        case 3: return std::pair{record.min_turns_3, record.max_turns_3};
        default: return std::nullopt;
    }
}

// 40 is a byte offset, so changing the layout of bt_condition_t ahead of it changes which value is
// read here.
int32_t condition_cancel_id(const bt_condition_t& record) { return record_word(record, 40); }

int32_t condition_duration(int32_t min, int32_t max, uint32_t x) {
    if (max <= min) return min;
    const int64_t span = int64_t(max) - int64_t(min) + 1;  // 2 .. 2^32
    // For min 2, max 4 and x 7 the span is 3, 7 mod 3 is 1, and the result is 3. Both ends can be
    // drawn.
    return int32_t(int64_t(min) + int64_t(uint64_t(x) % uint64_t(span)));
}

xorshift128_t& condition_random(int32_t k) {
    static std::array<xorshift128_t, kConditionClasses> generators;
    // The generators are shared by all units, one for each class, so draws for one class do not
    // disturb the sequence of another. A k outside the range is clamped to the nearest class.
    return generators[size_t(std::clamp(k, 1, kConditionClasses) - 1)];
}

int32_t head_draw_order(int32_t body_order) {
    // The sum is made in 64 bits because it can pass int32: a body order of 32746 gives exactly
    // 2147483647, and higher orders all end at that value.
    const int64_t order = int64_t(body_order) + kHeadDrawOrderOffset;
    return int32_t(std::clamp<int64_t>(order, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// ---- conditions

std::shared_ptr<conditions_ti> conditions_ti::make(unit_t* unit, unit_dat_t* data) {
    auto made = std::make_shared<conditions_ti>();
    // The object keeps only a weak pointer to itself, which it later hands to the display and the
    // listener. The unit and data pointers are not owned, and either may be null.
    made->self_ = made;
    made->unit_ = unit;
    made->data_ = data;
    return made;
}

conditions_ti::~conditions_ti() = default;

void conditions_ti::collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const {
    if (kinds.size() == 1) return collect_kind(counts, kinds[0]);
    // The binary search needs kinds in ascending order. A command counts once for each expiry it
    // holds, so two expiries add 2.
    for (const auto& [key, e] : entries_)
        if (std::binary_search(kinds.begin(), kinds.end(), e.command->kind))
            counts[e.command] += int32_t(e.expiries.size());
}

void conditions_ti::collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const {
    for (const auto& [key, e] : entries_)
        if (e.command->kind == kind) counts[e.command] += int32_t(e.expiries.size());
}

bool conditions_ti::has_condition(int32_t id) const {
    // Zero means no condition. Entries that cannot be removed count here too, unlike in
    // remove_condition.
    if (id == 0) return false;
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& kv) {
        const entry_t& e = kv.second;
        if (id == kConditionClassA) return e.class_a;
        if (id == kConditionClassB) return e.class_b;
        if (id == kConditionAny) return true;
        return e.owner == id;
    });
}

template <class Pred>
bool conditions_ti::remove_if(Pred pred) {
    bool any = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (pred(it->second)) {
            // erase returns the next iterator, so the loop never advances from a deleted node.
            it = entries_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

void conditions_ti::changed() {
    if (data_) data_->drop_status_cache_quietly();
}

bool conditions_ti::add_condition(const bt_condition_t& record, int32_t k) {
    const int32_t id = record.id;
    // Old entries of the same id go first, so applying a condition again restarts its duration
    // instead of stacking.
    const bool replaced = remove_if([&](const entry_t& e) { return e.owner == id; });
    const std::optional<std::pair<int32_t, int32_t>> range = condition_range(record, k);
    if (!range) {
        log_error_line(btlog::kData, __LINE__,
                       "btCondition #" + std::to_string(id) + ": unit class " + std::to_string(k) + " outside 1 to " +
                           std::to_string(kConditionClasses));
        if (replaced) changed();
        return false;
    }
    const auto [lo, hi] = *range;
    // A fixed duration draws nothing and leaves the class's generator where it was.
    const int32_t d = lo == hi ? lo : condition_duration(lo, hi, condition_random(k).next());
    const int32_t expiry =
        int32_t(std::min<int64_t>(int64_t(turn_) + int64_t(d), std::numeric_limits<int32_t>::max()));
    bool handled = false;
    // Group ids may not become owners, since has_condition and remove_condition read them as whole
    // groups.
    if (id != 0 && id != kConditionClassA && id != kConditionClassB && id != kConditionAny) {
        std::shared_ptr<const passiveinf::command_list_t> commands = passiveinf::condition_passive_commands(id);
        for (const passiveinf::command_ptr_t& c : *commands) {
            if (!c) continue;
            // The key is a raw pointer, kept valid by the shared pointer in the entry. If the
            // command is already present under another condition, that entry keeps its owner and
            // flags and only gains an expiry.
            auto [it, fresh] = entries_.try_emplace(c.get());
            entry_t& e = it->second;
            if (fresh) {
                e.command = c;
                e.owner = id;
                e.removable = (record.flags & kConditionRemovable) != 0;
                e.class_a = (record.flags & kConditionClassAFlag) != 0;
                e.class_b = (record.flags & kConditionClassBFlag) != 0;
            }
            e.expiries.insert(expiry);
            handled = true;
        }
    }
    if (handled) {
        // Cancelling happens only once the new condition has taken hold, and it ignores the
        // removable flag of the entries it drops.
        if (const int32_t cancel = condition_cancel_id(record); cancel != 0)
            remove_if([&](const entry_t& e) { return e.owner == cancel; });
        changed();
        return true;
    }
    // Nothing new was applied, but the earlier entries of this id are gone, so the cache is stale
    // all the same.
    if (replaced) changed();
    return false;
}

bool conditions_ti::remove_condition(int32_t id) {
    if (id == 0) return false;
    const bool any = remove_if([&](const entry_t& e) {
        // Entries without the removable flag survive even a request for any condition; they leave
        // by expiry, replacement or cancelling.
        if (!e.removable) return false;
        if (id == kConditionClassA) return e.class_a;
        if (id == kConditionClassB) return e.class_b;
        if (id == kConditionAny) return true;
        return e.owner == id;
    });
    if (any) changed();
    return any;
}

std::vector<int32_t> conditions_ti::tick() {
    ++turn_;
    std::vector<int32_t> gone;
    bool any = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::multiset<int32_t>& ex = it->second.expiries;
        // Only expiries below the new turn are dropped. A duration of 2 applied on turn 4 expires
        // at 6, still holds while the turn is 6, and goes in the tick that makes it 7.
        ex.erase(ex.begin(), ex.lower_bound(turn_));
        if (ex.empty()) {
            if (it->second.owner != 0) gone.push_back(it->second.owner);
            it = entries_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    // A condition with several commands adds its id once for each, and unique removes only
    // neighbouring duplicates, so the sort has to come first.
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (any) {
        changed();
        show_condition_icons(condition_ids());
    }
    return gone;
}

std::vector<int32_t> conditions_ti::condition_ids() const {
    std::vector<int32_t> ids;
    for (const auto& [key, e] : entries_)
        if (e.owner != 0) ids.push_back(e.owner);
    // The map is ordered by pointer; sorting gives a stable list that show_condition_icons can
    // compare with the one shown.
    std::sort(ids.begin(), ids.end());
    return ids;
}

double conditions_ti::head_scale() const {
    if (unit_ && unit_->body) return unit_->body->body().puppet_opacity();
    return 1.0;
}

double conditions_ti::figure_alpha() const { return head_scale(); }

void conditions_ti::show_condition_icons(const std::vector<int32_t>& ids) {
    if (ids == shown_) return;
    // Stored before the display is made or refreshed, because the display reads the ids through
    // shown_ids.
    shown_ = ids;
    if (ids.empty()) {
        head_.reset();
        listener_.reset();
        return;
    }
    if (head_) {
        head_->refresh();
        return;
    }
    core::core_t* battle = nullptr;
    std::shared_ptr<core::core_t> held;
    // The local shared pointer keeps the core alive while its raw pointer is in use below.
    if (unit_) held = unit_->core.lock();
    battle = held.get();
    std::shared_ptr<conditions_ti> me = self_.lock();
    head_ = unit_presentation().make_head_condition(battle, me);
    if (!head_) return;
    head_->set_flag_byte(1);
    if (unit_ && unit_->body) {
        // The listener holds the object weakly, so the callback does not prolong its life and does
        // nothing once it is gone.
        std::weak_ptr<conditions_ti> weak = self_;
        listener_ = unit_->body->body().add_placement_listener(
            [weak](const win::D3DXVECTOR3&, const win::D3DXVECTOR3& anchor) {
                if (auto held = weak.lock()) held->place_head(anchor);
            });
    }
}

void conditions_ti::place_head(const win::D3DXVECTOR3& p) {
    if (!head_ || !unit_ || !unit_->body) return;
    const detail::inner_t& body = unit_->body->body();
    const double e = double(body.screen_scale) * 0.035;
    const win::D3DXVECTOR3 current = body.screen;
    if (unit_->side == 1) {
        const win::D3DXVECTOR3 reference = body.screen_point_at(-0.75f, 0.7f);
        // The display keeps the offset between the body's current point and the reference point,
        // applied to the anchor passed in.
        head_->set_position(double(p.x) + reference.x - current.x, double(p.y) + reference.y - current.y);
        head_->set_mirror(current.x > reference.x);
    } else {
        const win::D3DXVECTOR3 reference = body.screen_point_at(-1.0f, 0.0f);
        const bool mirrored = current.x > reference.x;
        head_->set_mirror(mirrored);
        // With a screen scale of 1000, e is 35, so the display sits 50 to the side of the anchor
        // and 100 less in y. The reference point only decides which side.
        const double dx = e * 50.0 / 35.0;
        head_->set_position(mirrored ? p.x + dx : p.x - dx, p.y - e * 2.0 * 50.0 / 35.0);
    }
    head_->set_sizes(e, e);
    head_->set_draw_order(head_draw_order(body.draw_order));
}

// ---- faced indicator

std::shared_ptr<faced_indicator_t> faced_indicator_t::make(const std::shared_ptr<unit_t>& unit, float x, float y) {
    auto made = std::make_shared<faced_indicator_t>();
    made->self_ = made;
    made->unit_ = unit;
    made->x = x;
    made->y = y;
    std::shared_ptr<core::core_t> battle = unit->core.lock();
    made->panel_ =
        unit_presentation().make_faced_status(battle.get(), unit->unit_id, unit->shown_status().attack_element, made);
    // The port may return no panel; the indicator still works then, and the token functions check
    // for it.
    if (made->panel_) {
        unit->add_observer(made->panel_);
        made->panel_->set_position(x, y);
    }
    return made;
}

int32_t faced_indicator_t::level() const {
    if (auto u = unit_.lock()) return u->shown_status().level;
    return 1;
}

std::pair<float, float> faced_indicator_t::vitals() const {
    if (auto u = unit_.lock()) return {u->shown_status().hp, u->shown_status().mp};
    return {0.0f, 0.0f};
}

std::pair<float, float> faced_indicator_t::max_vitals() const {
    if (auto u = unit_.lock()) return {u->shown_status().max_hp, u->shown_status().max_mp};
    // Together with the zero vitals this reads as 0 of 1, so dividing by the maximum stays
    // defined.
    return {1.0f, 1.0f};
}

std::shared_ptr<void> faced_indicator_t::hold(std::weak_ptr<void>& slot, bool& making,
                                              void (*fn)(faced_indicator_t&)) {
    // The slot is weak, so the callers alone keep the token alive, and a second caller shares the
    // first one's token.
    if (std::shared_ptr<void> held = slot.lock()) return held;
    std::weak_ptr<faced_indicator_t> weak = self_;
    auto run = [weak, fn] {
        if (auto me = weak.lock()) fn(*me);
    };
    // The token runs its function once now, while it counts as held.
    making = true;
    // The slot is still empty during this call, so the making flag is what lets the held checks
    // answer true. It must be set before and cleared after.
    std::shared_ptr<destruct_callback_t> token = destruct_callback_t::make(self_, run);
    making = false;
    slot = token;
    return token;
}

std::shared_ptr<void> faced_indicator_t::hold_update() {
    return hold(update_token_, updating_, [](faced_indicator_t& me) {
        if (me.panel_) me.panel_->update();
    });
}

std::shared_ptr<void> faced_indicator_t::hold_highlight() {
    return hold(highlight_token_, highlighting_, [](faced_indicator_t& me) {
        if (me.panel_) me.panel_->update();
        std::shared_ptr<unit_t> u = me.unit_.lock();
        if (me.highlight_held() && u && u->body) {
            // The body's token is taken once and kept while the highlight is held; when it is not
            // held, or the unit or body is gone, the handle is released.
            if (!me.highlight_handle_) me.highlight_handle_ = u->body->body().half_token();
        } else {
            me.highlight_handle_.reset();
        }
    });
}

std::shared_ptr<void> faced_indicator_t::hold_raise() {
    return hold(raise_token_, raising_, [](faced_indicator_t& me) {
        if (!me.panel_) return;
        const bool raised = me.raising_ || !me.raise_token_.expired();
        // The position is worked out from the stored x and y, so repeated raises do not add up: y
        // 100 gives 92 while raised and 100 otherwise.
        me.panel_->set_position(me.x, raised ? me.y - 8.0f : me.y);
    });
}

}  // namespace ronsel::battle::unit
