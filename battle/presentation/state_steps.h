// Unit state and timing steps: they change the state of units and of the
// battle at a chosen point of an action's step graph, or make the graph wait.
// - wait_time_t waits seconds of the battle's running time;
// - relinquish_t lets go of a reference when the sequence reaches it;
// - call_adv_t queues a scenario script entry on the battle's event queue
//   (only an entry the script is known to have);
// - fix_unit_t and fix_conditions_t commit the shown vitals of a unit and the
//   shown field condition at the hit that causes them;
// - hreverse_t turns a unit around;
// - colored_z_t and play_hide_t leave a node behind that holds the units'
//   colour state, or fades them out, while a kept object lives;
// - tremble_t shakes a hit unit from side to side and puts it back;
// - fadeout_end_t fades a fallen unit out and takes it out of the battle.
// Nodes that remove themselves (colored_zer_t, hider_t) and the fade-out
// return at once after the removal: the removal may destroy them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/anime_steps.h"
#include "battle/system/field_state.h"
#include "battle/system/presentation_inputs.h"
#include "battle/system/unit_steps.h"
#include "rlib/core.h"
#include "rlib/suicidable.h"

namespace ronsel::battle::unit::detail {

class wait_time_t : public driver::drivable_t, public advancing_t {
public:
    wait_time_t(core::core_t& core, double duration);
    void on_start() override;
    void advance(inputter::state_t& state) override;

    std::weak_ptr<core::core_t> core;
    double elapsed = 0.0;
    double duration;  // 0 is kept as the smallest positive normal double
};

class relinquish_t : public driver::drivable_t {
public:
    explicit relinquish_t(std::shared_ptr<void> token) : token(std::move(token)) {}
    void on_start() override;

    std::shared_ptr<void> token;
};

class call_adv_t : public driver::drivable_t {
public:
    call_adv_t(core::core_t& core, std::string script, std::string entry);
    void on_start() override;

    std::weak_ptr<core::core_t> core;
    std::string script;
    std::string entry;
};

class fix_unit_t : public unit_drivable_t {
public:
    fix_unit_t(const unit_t& unit, std::shared_ptr<const visual_status_t> snapshot);
    void on_open(const std::shared_ptr<unit_t>& unit) override;

    std::shared_ptr<const visual_status_t> snapshot;
};

class fix_conditions_t : public driver::drivable_t {
public:
    fix_conditions_t(core::core_t& core, field_state_t* field, std::shared_ptr<const field_status_t> snapshot);
    void on_start() override;

    std::weak_ptr<core::core_t> core;
    field_state_t* field;
    std::shared_ptr<const field_status_t> snapshot;
};

class hreverse_t : public puppet_drivable_t {
public:
    hreverse_t(const inner_t& body, bool reversed) : puppet_drivable_t(body), reversed(reversed) {}
    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;

    bool reversed;
};

// Holds the colour token of each unit's body while the kept object lives.
class colored_zer_t : public suicidable_t, public advancer::node_t {
public:
    colored_zer_t(core::core_t& core, const unit_list_t& units, std::weak_ptr<void> keep);
    void advance(inputter::state_t& state) override;

    std::weak_ptr<core::core_t> core;
    std::weak_ptr<void> keep;
    std::vector<std::shared_ptr<void>> tokens;
};

// Leaves a Node (made with the core, the units and the keep reference) on
// the core's owner and advancer lists when it starts; finishes at once.
template <class Node>
class keeper_step_t : public driver::drivable_t {
public:
    keeper_step_t(core::core_t& core, unit_list_t units, std::weak_ptr<void> keep)
        : core(core.weak_from_this()), units(std::move(units)), keep(std::move(keep)) {}
    void on_start() override {
        if (std::shared_ptr<core::core_t> battle = core.lock()) {
            auto node = std::make_shared<Node>(*battle, units, keep);
            battle->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(node));
            suicidable_t::attach(battle->owned, node);
        }
        units.clear();
        finish();
    }

    std::weak_ptr<core::core_t> core;
    unit_list_t units;
    std::weak_ptr<void> keep;
};

class colored_z_t : public keeper_step_t<colored_zer_t> {
public:
    using keeper_step_t::keeper_step_t;
};

// Fades the units out over 0.5 s while the kept object lives and back in
// over 0.5 s after it has gone.
class hider_t : public suicidable_t, public advancer::node_t {
public:
    hider_t(core::core_t& core, const unit_list_t& units, std::weak_ptr<void> keep);
    void advance(inputter::state_t& state) override;

    std::weak_ptr<core::core_t> core;
    std::weak_ptr<void> keep;
    std::vector<std::shared_ptr<double>> tokens;
    double factor = 1.0;
};

class play_hide_t : public keeper_step_t<hider_t> {
public:
    using keeper_step_t::keeper_step_t;
};

// The hit shake: "DAMAGE" (priority 1) for 0.3 s while the body jolts from
// side to side at most once per drawn frame and 31 times a second, with a
// swing that grows to 0.5, and stands at its base position at the end.
class tremble_t : public play_passive_anime_t, public drawer::pre::node_t {
public:
    static constexpr int32_t kPriority = 1;
    static constexpr double kDuration = 0.3;
    static constexpr double kJoltInterval = 1.0 / 31.0;

    explicit tremble_t(const inner_t& body);
    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void pre_draw(drawer::draw_context_t& context) override;
    void advance(inputter::state_t& state) override;

    win::D3DXVECTOR3 base{0.0f, 0.0f, 0.0f};
    float sign = 1.0f;
    double countdown = 0.0;
    bool drawn = true;
    std::weak_ptr<inner_t> weak_body;
};

// A fallen unit fades out over 0.5 s (0.25 s without the dead motion); then
// the unit keeps the zero alpha and the dead pose and leaves the battle.
class fadeout_end_t : public puppet_drivable_t, public advancing_t {
public:
    static constexpr double kDuration = 0.5;
    static constexpr int32_t kDeadPriority = 2;

    fadeout_end_t(const inner_t& body, std::weak_ptr<unit_t> removed, bool dead_motion);
    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void advance(inputter::state_t& state) override;

    std::weak_ptr<unit_t> removed;
    double duration = kDuration;
    double elapsed = 0.0;
    std::shared_ptr<void> dead;
    std::shared_ptr<double> alpha;
    bool dead_motion;
};

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

// ---- commands (each returns the step unstarted)
std::shared_ptr<driver::drivable_t> make_wait_time(core::core_t& core, double duration);
std::shared_ptr<driver::drivable_t> make_relinquish(std::shared_ptr<void> token);
// The script and entry as bare names; the step refuses an entry the script
// is not known to have.
std::shared_ptr<driver::drivable_t> make_call_adv(core::core_t& core, std::string script, std::string entry);
std::shared_ptr<driver::drivable_t> make_fix_unit(const unit::unit_t& unit,
                                                  std::shared_ptr<const unit::visual_status_t> snapshot);
std::shared_ptr<driver::drivable_t> make_fix_conditions(core::core_t& core, field_state_t* field,
                                                        std::shared_ptr<const field_status_t> snapshot);
std::shared_ptr<driver::drivable_t> make_colored_z(core::core_t& core, unit::unit_list_t units,
                                                   std::weak_ptr<void> keep);
std::shared_ptr<driver::drivable_t> make_play_hide(core::core_t& core, unit::unit_list_t units,
                                                   std::weak_ptr<void> keep);
std::shared_ptr<driver::drivable_t> make_hreverse(const unit::unit_t& unit, bool reversed);
// The object removed at the end is the unit itself.
std::shared_ptr<driver::drivable_t> make_fadeout_end(const unit::unit_t& unit, bool dead_motion);
std::shared_ptr<driver::drivable_t> make_tremble(const unit::unit_t& unit);

}  // namespace ronsel::battle
