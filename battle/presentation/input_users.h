// The units that take part in a turn's command input, as the input sees
// them: a user is a calculator user of its unit that also carries its place
// in the predicted order, the foot display under the unit that shows it, the
// highlight marks of the command input, and the getters the battle screen
// reads. Beside it the base of the input sub-phases, tied to their input top
// level and to the battle.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "battle/system/calc/logical_user.h"
#include "battle/system/field_state.h"
#include "battle/presentation/status_panels.h"
#include "battle/system/unit_peers.h"
#include "rlib/phase.h"

namespace ronsel::battle {
class system_t;
}

namespace ronsel::battle::phase {

class input_top_level_t;

// Draw band of the input's displays: in front of the unit figures.
inline constexpr int32_t kUserDrawOrderStart = 0x8003;
inline constexpr uint32_t kUserDrawOrderOffset = 0x7FFF8005u;
// The size of the foot display and the followers against the figure's scale.
inline constexpr double kUserDisplayScale = 0.045;

// The draw order of a user's displays for a unit visual's order key (32-bit,
// wrapping).
int32_t user_draw_order(int32_t visual_order_key);

class user_t : public calculator::logical_user_t,
               public unit::unit_observer_t,
               public units_observer_t,
               public foot_unit_getter_t {
public:
    // Only through pre_shared_make.
    user_t(const std::shared_ptr<user_t>& self, unit::unit_t& unit);
    // A copy (a callback that keeps a user by value): the copy has its own
    // permission set and points at it; it shares the source's displays,
    // marks and subscription and registers nothing of its own.
    user_t(const std::shared_ptr<user_t>& self, const user_t& source);
    ~user_t() override;

    // ---- the unit's notifications
    void unit_changed(unit::unit_t&) override {}
    void unit_going(unit::unit_t&) override { clear_marks(); }
    void element_points_changed() override {}

    // ---- what the foot display reads
    int32_t element() override;
    int32_t ordinal() override { return order_number; }
    void vitals(float out[2]) override;
    const float* max_vitals() override;

    // Replaces the marks; the old ones go only once the new ones exist.
    void mark();
    void clear_marks();
    // The unit's figure was placed anew; foot is the unit's foot point on the screen.
    void follow_unit(const win::D3DXVECTOR3& screen, const win::D3DXVECTOR3& foot);
    // Takes the unit's permission set anew.
    void refresh_permission();

    int32_t order_number = 0;
    std::array<float, 3> reserved_point;
    std::vector<std::shared_ptr<void>> connections;
    std::vector<std::shared_ptr<void>> marks;
    std::shared_ptr<foot_status_t> foot_status;
    std::vector<std::weak_ptr<drawer::node_t>> followers;
    int32_t draw_order = kUserDrawOrderStart;

private:
    float limits_[2] = {1.0f, 1.0f};
};

std::shared_ptr<user_t> make_user(unit::unit_t& unit);
std::shared_ptr<user_t> copy_user(const user_t& source);

// What an open skill list keeps: the party's element points shown as they
// will be after the orders already given, while the holder lives.
class ep_holders_t {
public:
    explicit ep_holders_t(std::weak_ptr<core::core_t> battle) : battle(std::move(battle)) {}
    ep_holders_t(const ep_holders_t&) = delete;
    ep_holders_t& operator=(const ep_holders_t&) = delete;
    ~ep_holders_t();

    std::weak_ptr<core::core_t> battle;
    std::vector<std::shared_ptr<void>> handles;
};

// The base of the input sub-phases (command input, battle camp).
class input_phase_t : public common::phase::phase_t {
public:
    input_phase_t(const std::shared_ptr<input_phase_t>& self, const std::shared_ptr<input_top_level_t>& top_level,
                  device by, const char* name, bool anchor);

    // Empty when no order given so far spends element points.
    std::shared_ptr<ep_holders_t> make_ep_holders();

    input_top_level_t* top_level = nullptr;
    system_t* system = nullptr;
};

}  // namespace ronsel::battle::phase
