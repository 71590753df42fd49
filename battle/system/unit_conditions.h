// The status conditions on one battle unit. Each condition is applied with a
// random duration in turns and acts through the passive commands of its
// passive entry (type 0x13 with the condition id's low 24 bits); the
// conditions object is a passive source that the unit data consults while the
// battle lasts, so a condition changes statuses and permissions by being
// present. Also here: the head display of the condition icons that follows
// the unit's body on screen.
//
// Duration: a btCondition record holds one {minimum, maximum} pair of turn
// counts for each unit class 1 to 3 (1 a party member, 2 an enemy, 3 an
// enemy whose battle-group option has bit 1); a condition put on a unit lasts
// a number of turns drawn from its class's range. A range whose maximum is
// not above its minimum gives the minimum; such records are reported when the
// table loads.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "battle/system/unit_peers.h"
#include "foundation/system/random.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel {
class unit_dat_t;
}

namespace ronsel::battle::unit {

class unit_t;

// The class ids that stand for groups of conditions.
inline constexpr int32_t kConditionClassA = 0x2800001;
inline constexpr int32_t kConditionClassB = 0x2800002;
inline constexpr int32_t kConditionAny = 0x2800003;

// Flags of a btCondition record.
inline constexpr uint32_t kConditionRemovable = 0x1;
inline constexpr uint32_t kConditionClassAFlag = 0x2;
inline constexpr uint32_t kConditionDownPose = 0x8;
inline constexpr uint32_t kConditionClassBFlag = 0x20;

// Draw order of a head display: the body's draw order plus this, clamped to int32.
inline constexpr int64_t kHeadDrawOrderOffset = 2147450901;  // 0x7FFF8015

// The record's duration range {minimum, maximum} for unit class k (1 to 3);
// none for another k.
std::optional<std::pair<int32_t, int32_t>> condition_range(const bt_condition_t& record, int32_t k);
// The id this condition cancels (0 none).
int32_t condition_cancel_id(const bt_condition_t& record);
// min when max <= min; else min + x mod (max - min + 1), computed in 64 bits.
int32_t condition_duration(int32_t min, int32_t max, uint32_t x);
// The generator of unit class k (1 to 3), seeded from the clock on first use.
xorshift128_t& condition_random(int32_t k);
// The body's draw order plus the head offset, clamped to int32.
int32_t head_draw_order(int32_t body_order);

// The conditions on a unit as the calculator, the unit and the phases see them.
class conditions_t : public has_passive_t {
public:
    virtual bool has_condition(int32_t id) const = 0;
    // Applies the record to a unit of class k (1 to 3); false when nothing
    // was applied.
    virtual bool add_condition(const bt_condition_t& record, int32_t k) = 0;
    virtual bool remove_condition(int32_t id) = 0;
    // Advances the turn counter; the ids that expired, sorted, each once.
    virtual std::vector<int32_t> tick() = 0;
    // Owner ids, sorted, one per passive command.
    virtual std::vector<int32_t> condition_ids() const = 0;
    virtual void show_condition_icons(const std::vector<int32_t>& ids) = 0;
};

class conditions_ti : public conditions_t, public head_unit_getter_t {
public:
    // Only through make.
    conditions_ti() = default;
    static std::shared_ptr<conditions_ti> make(unit_t* unit, unit_dat_t* data);
    ~conditions_ti() override;

    void collect(passiveinf::command_counts_t& counts, const std::vector<int32_t>& kinds) const override;
    void collect_kind(passiveinf::command_counts_t& counts, int32_t kind) const override;
    bool has_condition(int32_t id) const override;
    bool add_condition(const bt_condition_t& record, int32_t k) override;
    bool remove_condition(int32_t id) override;
    std::vector<int32_t> tick() override;
    std::vector<int32_t> condition_ids() const override;
    void show_condition_icons(const std::vector<int32_t>& ids) override;

    std::vector<int32_t> shown_ids() const override { return shown_; }
    double head_scale() const override;
    double figure_alpha() const override;

    struct entry_t {
        passiveinf::command_ptr_t command;
        int32_t owner = 0;
        std::multiset<int32_t> expiries;
        bool removable = false, class_a = false, class_b = false;
    };
    int32_t turn() const noexcept { return turn_; }
    const std::map<const passiveinf::command_t*, entry_t>& entries() const noexcept { return entries_; }
    const std::shared_ptr<head_display_t>& head_display() const noexcept { return head_; }

private:
    template <class Pred>
    bool remove_if(Pred pred);
    void changed();
    void place_head(const win::D3DXVECTOR3& anchor);

    std::weak_ptr<conditions_ti> self_;
    unit_t* unit_ = nullptr;
    unit_dat_t* data_ = nullptr;
    int32_t turn_ = 1;
    std::map<const passiveinf::command_t*, entry_t> entries_;
    std::vector<int32_t> shown_;
    std::shared_ptr<void> listener_;
    std::shared_ptr<head_display_t> head_;
};

// The link of a party member to its status panel: the panel reads the unit's
// shown level and vitals through it, and callers hold tokens that keep the
// panel updating, the unit highlighted or the panel raised while held.
class faced_indicator_t : public faced_unit_getter_t {
public:
    faced_indicator_t() = default;
    // Makes the panel at (x, y) and adds it to the unit's observers.
    static std::shared_ptr<faced_indicator_t> make(const std::shared_ptr<unit_t>& unit, float x, float y);

    int32_t level() const override;
    bool update_held() const override { return updating_ || !update_token_.expired(); }
    bool highlight_held() const override { return highlighting_ || !highlight_token_.expired(); }
    bool raise_held() const { return raising_ || !raise_token_.expired(); }
    std::pair<float, float> vitals() const override;
    std::pair<float, float> max_vitals() const override;

    // Each the same token while some caller holds it.
    std::shared_ptr<void> hold_update();
    std::shared_ptr<void> hold_highlight();
    std::shared_ptr<void> hold_raise();

    const std::shared_ptr<faced_panel_t>& panel() const noexcept { return panel_; }
    bool highlighted() const noexcept { return highlight_handle_ != nullptr; }
    float x = 0.0f, y = 0.0f;

private:
    std::shared_ptr<void> hold(std::weak_ptr<void>& slot, bool& making, void (*fn)(faced_indicator_t&));

    std::weak_ptr<faced_indicator_t> self_;
    std::weak_ptr<unit_t> unit_;
    std::weak_ptr<void> update_token_, highlight_token_, raise_token_;
    bool updating_ = false, highlighting_ = false, raising_ = false;
    std::shared_ptr<void> highlight_handle_;
    std::shared_ptr<faced_panel_t> panel_;
};

}  // namespace ronsel::battle::unit
