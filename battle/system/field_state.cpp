/*
 * Holds what the units of a battle share on the field: element points, temporary modifiers on
 * them, and a field condition with a time limit. Points are stored unclamped and brought into
 * range by the readers that take a side, while spending and gaining also write logs. Modifiers are
 * held weakly, so one counts only as long as its handle lives. A condition gets its duration when
 * it is set and runs out through tick_field_condition.
 */
#include "battle/system/field_state.h"

#include <algorithm>
#include <optional>

#include "battle/system/field_screen.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"

namespace ronsel::battle {

namespace {

int32_t clamp_point(int32_t v) { return std::clamp(v, 0, field_state_t::kMaxElementPoint); }

}  // namespace

xorshift128_t& field_condition_random() {
    static std::optional<xorshift128_t> generator;
    if (!generator) generator.emplace();  // seeded from the clock here, on first use
    return *generator;
}

field_state_t::field_state_t(const std::array<int32_t, 6>& element_points)
    : roster_(std::make_unique<weak_list_t<unit::unit_t>>()), liveness_(std::make_shared<int32_t>(0)) {
    std::copy(element_points.begin(), element_points.end(), points_);
}

field_state_t::~field_state_t() {
    // The middle points of gone units are asked for only while the battle lasts.
    unit::clear_last_positions();
}

// The first unit of an id gets a serial made from the id, so 1110 gives 0x10000456. A second unit
// of the same id, or an id outside 1 to 65535, takes a running serial instead.
uint32_t field_state_t::next_serial(int32_t unit_id) {
    if (unit_id >= 1 && unit_id <= 65535 && used_ids_.insert(unit_id).second)
        return 0x10000000u | uint32_t(unit_id);
    return running_serial();
}

// The mask keeps the counter out of the top byte; after 0xFFFFFF it starts again at 0.
uint32_t field_state_t::running_serial() { return 0x10000000u | (next_serial_++ & 0xFFFFFFu); }

void field_state_t::add_unit(const std::shared_ptr<unit::unit_t>& unit) {
    if (unit) roster_->add(unit);
}

std::vector<voice_entry_t> field_state_t::collect_voices(int32_t side, int32_t kind, bool any) {
    std::vector<voice_entry_t> out;
    roster_->walk([&](const std::shared_ptr<unit::unit_t>& unit) {
        if (side != 3 && unit->side != side) return;
        if (!any && !unit->can_speak(kind)) return;
        out.push_back({unit->unit_id, unit->voice_set, kind});
    });
    return out;
}

int32_t field_state_t::raw_element_point(int32_t element) const {
    return element >= 0 && element < 6 ? points_[element] : 0;
}

int32_t field_state_t::element_point(int32_t side, int32_t element) const {
    if (!valid_element(side, element)) return 0;
    // Summed in 64 bits and clamped only at the end, so the order of the modifiers does not
    // matter: 20 points with +5 and -30 make -5 and read as 0.
    int64_t sum = points_[element];
    if (auto it = modifiers_.find(element); it != modifiers_.end())
        for (const auto& held : it->second)
            if (auto value = held.lock()) sum += *value;
    return int32_t(std::clamp<int64_t>(sum, 0, kMaxElementPoint));
}

// Leaves modifiers out, unlike element_point, and position 0 stays 0.
std::array<int32_t, 6> field_state_t::element_points(int32_t side) const {
    std::array<int32_t, 6> out{};
    if (side != 1) return out;
    for (int i = 1; i < 6; ++i) out[size_t(i)] = clamp_point(points_[i]);
    return out;
}

void field_state_t::set_element_point(int32_t side, int32_t element, int32_t value) {
    if (valid_element(side, element)) points_[element] = value;
}

void field_state_t::spend_element_points(int32_t side, int32_t element, int32_t amount) {
    if (!valid_element(side, element) || amount == 0) return;
    const int32_t point = points_[element];
    // Only the end that the change moves away from is clamped first, so the result may leave the
    // range. Spending 5 of 3 points stores -2; a later gain of 4 starts from 0 and stores 4, so
    // the shortfall is not carried on.
    points_[element] = (amount > 0 ? std::min(point, kMaxElementPoint) : std::max(point, 0)) - amount;
    if (!spent_) spent_ = std::make_unique<spent_t>();
    spent_->by_element[element] += amount;
    if (!pending_.a) pending_.a = std::make_unique<change_log_t>();
    (*pending_.a)[element] += amount;
}

void field_state_t::gain_element_points(int32_t side, int32_t element, int32_t amount,
                                        std::shared_ptr<unit::unit_t> source,
                                        bool second_kind) {
    if (!valid_element(side, element) || amount == 0) return;
    const int32_t point = points_[element];
    points_[element] = (amount < 0 ? std::min(point, kMaxElementPoint) : std::max(point, 0)) + amount;
    if (second_kind) {
        if (!pending_.c) pending_.c = std::make_unique<change_logs_t>();
        (*pending_.c)[source ? int32_t(source->serial) : 0][element] += amount;
    } else {
        if (!pending_.b) pending_.b = std::make_unique<change_log_t>();
        (*pending_.b)[element] += amount;
    }
    if (!pending_.credits) pending_.credits = std::make_unique<credits_t>();
    // The source is copied here because the last record below moves it away.
    pending_.credits->push_back({element, amount, source ? source->unit_id : 0, source});
    std::unique_ptr<gains_t>& record = second_kind ? gains2_ : gains1_;
    if (!record) record = std::make_unique<gains_t>();
    record->emplace(element, gain_t{amount, std::move(source)});
}

void field_state_t::store_element_points(user_dat_t& party) const {
    if (!store_back) return;
    // Modifiers still held do not reach the party; only the stored points do.
    const int32_t values[5] = {points_[1], points_[2], points_[3], points_[4], points_[5]};
    party.set_all_ep(values);  // the party keeps each clamped to 0..99
}

std::shared_ptr<void> field_state_t::hold_modifier(int32_t side, int32_t element, int32_t value) {
    if (!valid_element(side, element) || value == 0) return dummy_handle();
    auto held = std::make_shared<int32_t>(value);
    // Only expired entries at the end are trimmed; those further in stay and are skipped when
    // element_point fails to lock them.
    auto& list = modifiers_[element];
    while (!list.empty() && list.back().expired()) list.pop_back();
    list.push_back(held);
    // Made: the observers learn of the new value; released: the value goes
    // first, then they learn again. Nothing happens once the field state is gone.
    return destruct_callback_t::make(std::weak_ptr<int32_t>(liveness_), [this] { notify_observers(); },
                                     std::move(held));
}

void field_state_t::add_observer(const std::shared_ptr<units_observer_t>& observer) {
    if (!observer) return;
    if (!observers_) observers_ = std::make_unique<weak_list_t<units_observer_t>>();
    observers_->add(observer);
}

// Spending, gaining and setting points do not call this; the handles of hold_modifier do.
void field_state_t::notify_observers() {
    if (observers_) observers_->broadcast([](units_observer_t& o) { o.element_points_changed(); });
}

// Answers whether a condition was set or ended. An unknown id leaves the running condition alone,
// while setting the same id again draws a new duration.
bool field_state_t::set_field_condition(int32_t condition_id) {
    if (condition_id == 0) {
        if (field_condition_ == 0) return false;
        field_condition_ = 0;
        return true;
    }
    const bt_condition_t* record = find_bt_condition(condition_id);
    if (!record) return false;
    uint32_t duration = uint32_t(record->min_turns);
    if (record->min_turns < record->max_turns) {
        const uint32_t span = uint32_t(record->max_turns) - uint32_t(record->min_turns) + 1u;
        const uint32_t x = field_condition_random().next();
        // With 3 to 5 turns the span is 3, so the remainder adds 0, 1 or 2.
        duration += span == 0 ? x : x % span;  // span 0: the whole 32-bit range
    }
    field_condition_ = condition_id;
    field_expiry_ = int32_t(duration + uint32_t(field_turn_));
    return true;
}

bool field_state_t::tick_field_condition() {
    if (field_condition_ == 0) return false;
    // The count advances only while a condition runs. Set at count 4 for 3 turns, it expires at 7:
    // two ticks answer false, the third ends it and answers true.
    field_turn_ += 1;
    if (field_turn_ < field_expiry_) return false;
    field_condition_ = 0;
    return true;
}

void field_state_t::apply_field_status(core::core_t& battle, const std::shared_ptr<const field_status_t>& snapshot) {
    // A snapshot older than the one held is dropped; one with an equal sequence is applied again
    // and gets a new display.
    if (!snapshot || snapshot->sequence < field_status_.sequence) return;
    field_status_ = *snapshot;
    field_display_ = field_screen().make_field_condition(battle, snapshot->condition);
}

}  // namespace ronsel::battle
