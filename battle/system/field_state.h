// The battle-wide state beside the units: unit serials, the roster of live
// units (weakly held), the party's element points with temporary modifiers
// and a record of what was spent and gained, and the field condition with its
// expiry in field turns and the screen's display of it. The battle core makes
// one when the battle is made and keeps it for the battle's life; every unit
// keeps a pointer to it.
//
// Element points belong to side 1 only: every element operation for another
// side does nothing and answers 0.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "battle/system/weak_list.h"
#include "foundation/system/random.h"

namespace ronsel {
class user_dat_t;
}
namespace ronsel::core {
class core_t;
}

namespace ronsel::battle {

namespace unit {
class unit_t;
}

// Told when the element points that the screen shows may have changed.
class units_observer_t {
public:
    virtual ~units_observer_t() = default;
    // A held element modifier came or went.
    virtual void element_points_changed() = 0;
};

// One voice a unit could give: speaker, voice set and voice kind.
struct voice_entry_t {
    int32_t unit_id = 0;
    int32_t voice_set = 0;
    int32_t kind = 0;
    friend bool operator==(const voice_entry_t&, const voice_entry_t&) = default;
};

// A numbered snapshot of the field shown on screen: an older one than the one
// kept is ignored.
struct field_status_t {
    uint64_t sequence = 0;
    int32_t condition = 0;  // the field condition shown
    int32_t extra = 0;
};

// The process-wide generator of field-condition durations, seeded from the
// clock on first use (tests may set its state).
xorshift128_t& field_condition_random();

class field_state_t {
public:
    static constexpr uint32_t kFirstSerial = 0x10001;
    static constexpr int32_t kMaxElementPoint = 99;

    // The party's stored element points, indices 0 to 5.
    explicit field_state_t(const std::array<int32_t, 6>& element_points);
    ~field_state_t();
    field_state_t(const field_state_t&) = delete;
    field_state_t& operator=(const field_state_t&) = delete;

    // ---- serials and roster
    // 0x10000000 | id for an id 1..65535 not given out yet; otherwise a running serial.
    uint32_t next_serial(int32_t unit_id);
    // 0x10000000 | the running counter's low 24 bits; the counter advances.
    uint32_t running_serial();
    void add_unit(const std::shared_ptr<unit::unit_t>& unit);
    weak_list_t<unit::unit_t>& roster() { return *roster_; }
    // The voices the live units of a side (any side for 3) could give now;
    // with any set, without asking whether they can speak.
    std::vector<voice_entry_t> collect_voices(int32_t side, int32_t kind, bool any);

    // ---- element points
    int32_t element_point(int32_t side, int32_t element) const;
    std::array<int32_t, 6> element_points(int32_t side) const;
    void set_element_point(int32_t side, int32_t element, int32_t value);
    void spend_element_points(int32_t side, int32_t element, int32_t amount);
    void gain_element_points(int32_t side, int32_t element, int32_t amount, std::shared_ptr<unit::unit_t> source,
                             bool second_kind);
    // Writes points 1 to 5 back into the party when the store-back flag is set.
    void store_element_points(user_dat_t& party) const;
    // A modifier of an element point that lasts while the handle is held.
    std::shared_ptr<void> hold_modifier(int32_t side, int32_t element, int32_t value);
    // The held modifiers by element (the element points that chosen commands
    // hold back), as the element power gauge shows them.
    const std::map<int32_t, std::vector<std::weak_ptr<int32_t>>>& held_modifiers() const noexcept {
        return modifiers_;
    }
    void add_observer(const std::shared_ptr<units_observer_t>& observer);

    // ---- field condition
    bool set_field_condition(int32_t condition_id);
    bool tick_field_condition();
    // Keeps a newer snapshot and replaces the screen's display by one for its condition.
    void apply_field_status(core::core_t& battle, const std::shared_ptr<const field_status_t>& snapshot);

    // ---- records and fields
    struct spent_t {
        std::map<int32_t, int32_t> other;
        std::map<int32_t, int32_t> by_element;  // amount spent in this battle
    };
    struct gain_t {
        int32_t amount = 0;
        std::shared_ptr<unit::unit_t> source;  // the unit credited, if any
    };
    using gains_t = std::multimap<int32_t, gain_t>;

    // The change logs of the action being evaluated, pending until its result
    // takes them over: a, the element points spent by element; b, the points
    // gained of the first kind by element; c, the points gained of the second
    // kind by the credited unit's serial (0 without one), then by element;
    // credits, every gain with its credited unit. Each is made by the first
    // change it records.
    using change_log_t = std::map<int32_t, int32_t>;
    using change_logs_t = std::map<int32_t, change_log_t>;
    // One gain of either kind with the unit it is credited to, in the order
    // of the gains: the points that fly from that unit into the gauge.
    struct credit_t {
        int32_t element = 0;
        int32_t amount = 0;
        int32_t unit_id = 0;
        std::weak_ptr<unit::unit_t> unit;
    };
    using credits_t = std::vector<credit_t>;
    struct pending_logs_t {
        std::unique_ptr<change_log_t> a;
        std::unique_ptr<change_log_t> b;
        std::unique_ptr<change_logs_t> c;
        std::unique_ptr<credits_t> credits;
    };
    // Hands the pending logs over; the field state is left without them.
    pending_logs_t take_change_logs() { return std::move(pending_); }
    const pending_logs_t& pending_logs() const noexcept { return pending_; }

    const spent_t* spent() const noexcept { return spent_.get(); }
    const gains_t* gains(bool second_kind) const noexcept { return (second_kind ? gains2_ : gains1_).get(); }
    int32_t field_condition() const noexcept { return field_condition_; }
    int32_t field_expiry() const noexcept { return field_expiry_; }
    int32_t field_turn() const noexcept { return field_turn_; }
    const field_status_t& field_status() const noexcept { return field_status_; }
    // The counter that numbers the field status snapshots (at upkeep and in
    // the actions that lay a field condition).
    uint64_t& field_serial() noexcept { return field_serial_; }
    const std::shared_ptr<void>& field_condition_display() const noexcept { return field_display_; }
    int32_t raw_element_point(int32_t element) const;

    bool store_back = true;

private:
    bool valid_element(int32_t side, int32_t element) const noexcept {
        return side == 1 && element >= 0 && element < 6;
    }
    void notify_observers();

    uint32_t next_serial_ = kFirstSerial;
    std::set<int32_t> used_ids_;
    std::unique_ptr<weak_list_t<unit::unit_t>> roster_;
    std::unique_ptr<weak_list_t<units_observer_t>> observers_;
    int32_t points_[6] = {};
    std::map<int32_t, std::vector<std::weak_ptr<int32_t>>> modifiers_;
    std::unique_ptr<spent_t> spent_;
    std::unique_ptr<gains_t> gains1_, gains2_;
    pending_logs_t pending_;
    int32_t field_condition_ = 0;
    int32_t field_expiry_ = 0;
    field_status_t field_status_;
    uint64_t field_serial_ = 0;
    std::shared_ptr<void> field_display_;
    int32_t field_turn_ = 0;
    std::shared_ptr<int32_t> liveness_;
};

}  // namespace ronsel::battle
