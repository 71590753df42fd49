// The battle's top-level stages after the battle group is placed: opening,
// upkeep, turn end with its one-shot sub-phases, and the closing with its
// result pages. What the stages need of the battle core, the input stage,
// the roster and the screen is asked of one port (turn_phases_port). Every
// battle core binds its own answers while it lives (battle_phases.h); the
// default answers are those of no battle in play.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/turn_chain.h"
#include "battle/system/unit_wait.h"
#include "rlib/core.h"
#include "rlib/phase.h"

namespace ronsel::battle::unit {
class unit_t;
}

namespace ronsel::battle::phase {

using common::phase::device;
using top_ref = std::shared_ptr<common::phase::top_level_t>;

class turn_phases_port : public turn_chain_core_port {
public:
    // The input stage that follows an undecided upkeep.
    virtual top_ref make_input_top_level(core::core_t& core, device by);
    virtual void show_element_indicators(bool shown);
    // Plays one voice of `kind` of the units of `side` that may speak now;
    // true when one was played.
    virtual bool play_side_voice(int32_t side, int32_t kind);
    // The work of a new turn: the turn counter, the units' random words, the
    // field condition and the once-per-upkeep special rule.
    virtual void begin_turn();
    virtual void prune_cursor_requests();
    virtual std::vector<due_event_t> collect_due_events();
    // Reinforcements: the group's settings; over the roster, the live units
    // not on side 1 and the last of them whose options word has bit 18 set.
    virtual reinforcement_settings_t reinforcement_settings();
    struct roster_call_t {
        int32_t live_enemies = 0;
        std::weak_ptr<unit::unit_t> caller;
    };
    virtual roster_call_t reinforcement_roster();
    // Adds up to `count` reinforcement units to side 2; answers the battle
    // units added. The summon procedure calls it too.
    virtual std::vector<std::weak_ptr<unit::unit_t>> add_reinforcements(int32_t count);
    // Queues the call's presentation on the caller's step driver: a 0.6 s
    // wait, the added units' entrance, a look over them, the "CALL" motion.
    virtual void present_call(const std::shared_ptr<unit::unit_t>& caller,
                              const std::vector<std::weak_ptr<unit::unit_t>>& added);
    virtual bool is_busy(const std::shared_ptr<unit::unit_t>& unit);
    // The vital sub-phase, made from the battle core's roster.
    virtual std::shared_ptr<common::phase::phase_t> build_vital_phase(const top_ref& top, device by);
    virtual int32_t element_point_gain();
    virtual std::vector<int32_t> element_points();
    virtual void set_element_point(int32_t index, int32_t value);
    virtual void update_element_power(const std::vector<int32_t>& values);
    // The result pages made from the battle's rewards (computed once).
    virtual page_queue_t result_pages();
    virtual void frame_party_camera();
    // Seconds since a voice of `kind` was last played (large when never).
    virtual double voice_seconds_since(int32_t kind);
    // The battle group's result-voice switch (on unless turned off).
    virtual bool result_voice_on();
    virtual void set_auto_mode(int32_t mode);
    virtual void reset_speed();
    // Width in whole pixels of one line in the result font (size 20).
    virtual int32_t measure_line(const std::string& line);
    // Shows the balloon with its lines; the screen keeps it while the
    // returned handle lives (untyped: what it holds is the presentation's).
    virtual std::shared_ptr<void> show_balloon(const balloon_layout_t& layout, const std::vector<std::string>& lines);
    virtual void play_se(const std::string& name);
};

turn_phases_port& turn_phases();
// Installs the port the stages use (nullptr: the answers of no battle).
void install_turn_phases(turn_phases_port* port);

// The stages, made through pre_shared_make.
class opening_top_level_t : public common::phase::top_level_t {
public:
    opening_top_level_t(const std::shared_ptr<opening_top_level_t>& self, core::core_t& core, device by);
    top_ref next(device by) override;
};

class upkeep_top_level_t : public common::phase::top_level_t {
public:
    upkeep_top_level_t(const std::shared_ptr<upkeep_top_level_t>& self, core::core_t& core, device by);
    top_ref next(device by) override;
    bool special_pending = true;
};

class turnend_top_level_t : public common::phase::top_level_t {
public:
    turnend_top_level_t(const std::shared_ptr<turnend_top_level_t>& self, core::core_t& core, device by);
    top_ref next(device by) override;
    std::shared_ptr<common::phase::phase_t> next_sub_phase(device by);

private:
    turnend_order_t<common::phase::phase_t> order_;
    device by_ = device::mouse;
};

class closing_top_level_t : public common::phase::top_level_t {
public:
    closing_top_level_t(const std::shared_ptr<closing_top_level_t>& self, core::core_t& core, device by);
    top_ref next(device) override { return nullptr; }
};

// A sub-phase of the turn end; proceed closes it and puts the turn end's
// next sub-phase in its place.
class turnchange_phase_t : public common::phase::phase_t, public advancer::node_t {
public:
    turnchange_phase_t(const std::shared_ptr<turnchange_phase_t>& self, const top_ref& owner, device by,
                       const char* name);
    void proceed(device by);
};

// Waits for the first frame in which the battle is the top process.
class event_phase_t : public turnchange_phase_t {
public:
    event_phase_t(const std::shared_ptr<event_phase_t>& self, const top_ref& owner, device by);
    void advance(inputter::state_t& state) override;
};

// Calls reinforcements at activation and waits while the caller is busy.
class summon_phase_t : public turnchange_phase_t {
public:
    summon_phase_t(const std::shared_ptr<summon_phase_t>& self, const top_ref& owner, device by,
                   std::weak_ptr<unit::unit_t> caller);
    void advance(inputter::state_t& state) override;

protected:
    void on_activate(device by) override;

private:
    std::weak_ptr<unit::unit_t> caller_;
    unit_wait_t wait_{"summon step"};
};

// The reinforcement roll: uniform in [0, 1) from a process-wide generator
// seeded from the clock at its first use.
double reinforcement_roll();

// Shows the element points after the per-turn gain for 0.5 s.
class ep_phase_t : public turnchange_phase_t {
public:
    ep_phase_t(const std::shared_ptr<ep_phase_t>& self, const top_ref& owner, device by, int32_t gain);
    void advance(inputter::state_t& state) override;
    double wait = 0.5;
};

// Shows the result pages one after another; a confirm turns the page.
class result_phase_t : public common::phase::phase_t, public inputter::node_t {
public:
    result_phase_t(const std::shared_ptr<result_phase_t>& self, const top_ref& owner, device by, page_queue_t pages);
    bool show_next_page();
    bool input(inputter::state_t& state) override;
    size_t pages_left() const { return pages_.size(); }

protected:
    void on_activate(device by) override;
    void on_deactivate(device by) override;

private:
    page_queue_t pages_;
    std::vector<std::shared_ptr<void>> shown_;
};

// The victory voice (side 1) or defeat voice (side 2) of kind 2.
void play_result_voice();

void start_opening(core::core_t& core);
top_ref make_upkeep_top_level(core::core_t& core, device by);
top_ref make_turnend_top_level(core::core_t& core, device by);
top_ref make_closing_top_level(core::core_t& core, device by);
std::shared_ptr<common::phase::phase_t> build_event_phase(const top_ref& top, device by);
std::shared_ptr<common::phase::phase_t> build_summon_phase(const top_ref& top, device by);
std::shared_ptr<common::phase::phase_t> build_ep_phase(const top_ref& top, device by);

}  // namespace ronsel::battle::phase
