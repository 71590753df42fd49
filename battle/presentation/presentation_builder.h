// The action presentation builder: lays out one computed action as unit
// steps on step chains, timed against the action built before it in the same
// action phase. It plays nothing itself. The build keeps the order of its
// passes and the shared working state (time slots, derived times, start
// scheduling); the passes that fill the opening, the motion script, the hit
// marks, the numbers and voices, and the closing are reached through
// presentation_passes.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "battle/presentation/presentation_services.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel {
struct bt_monster_t;
}
namespace ronsel::battle::phase {
class animation_top_level_t;
}

namespace ronsel::battle::presentation {

// What a build returns and the build of its follow-up receives.
struct return_leg_t {
    double duration = 0.0;  // seconds the actor needs to walk home
    win::D3DXVECTOR3 stand_point;  // where the actor stands after its approach; NaN: none
    return_leg_t();
};

// The working state of one build, shared with the passes.
struct build_context_t {
    build_context_t(phase::animation_top_level_t& phase, core::core_t& core, calculator::action_view_t& result,
                    unit_ref actor)
        : phase(phase), core(core), result(result), actor(std::move(actor)) {}

    phase::animation_top_level_t& phase;
    core::core_t& core;
    calculator::action_view_t& result;
    unit_ref actor;
    bool next_has_streak = false;
    bool next_has_early_fix = false;
    const return_leg_t* previous = nullptr;  // the result this one follows up
    return_leg_t out;

    uint32_t flags_a = 0, flags_b = 0;  // the skill's two flag words
    uint64_t look_serial = 0, caption_serial = 0;
    uint32_t maxcount = 1;
    std::vector<unit_ref> targets;          // live target units
    std::vector<unit_ref> targets_but_actor;
    bool first_build = false;

    // Filled by the opening pass before anything is pushed.
    double walk = 0.0;         // approach walk time w
    double walk_before = 0.0;  // w0: the walk time before the approach flag is applied
    double prelude = 0.0;      // the four prelude pauses
    double show = 0.0;         // the monster display pause
    double cast_length = 0.0;  // prelude + show

    // The motion and its derived times.
    std::optional<motion_entry_t> motion;
    double launch = 0.0;
    std::vector<double> hits;  // ascending
    double end = 0.0;
    double first_hit() const { return hits.empty() ? launch : hits.front(); }
    double last_hit() const { return hits.empty() ? launch : hits.back(); }
    double hit_span() const { return hits.empty() ? 0.0 : hits.back() - hits.front(); }
    double motion_length = 0.0;  // set by the motion-script pass

    // The prelude as the opening plans it (pauses in seconds).
    struct prelude_plan_t {
        bool cast = false, streak_a = false, streak_b = false, summon = false, monster_shown = false,
             cast_voice = false;
        const bt_monster_t* monster = nullptr;  // the called monster's record
        double streak_a_pause = 0.0, streak_b_pause = 0.0, cast_pause = 0.0, call_pause = 0.0, show_pause = 0.0;
    } plan;
    bool returns_home = true;  // false: no walk home
    double back = 0.0;         // the walk home

    // Set by the opening and the motion script, read by the later passes.
    win::D3DXVECTOR3 stand_point{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::quiet_NaN()};  // P; NaN: none
    bool moves = false;            // the actor leaves its place
    bool look_actor = false;       // the camera still has to look at the actor from D0
    bool look_targets = false;     // the camera still has to turn to the targets
    bool turned = false;           // the facing flag of the last turn command
    int32_t reaction_mode = 0;     // 1: the targets play "DAMAGE"
    struct hit_record_t {
        int32_t id = 0;
        float scale = 1.0f;
        std::string sound;
        float volume = 1.0f;
    } hit_record;
    struct helix_record_t {
        double start = 0.0, duration = 0.0;
        win::D3DXVECTOR3 centre{0.0f, 0.0f, 0.0f};
        float angle = 0.0f;
        bool set = false;
    } helix_record;
    // Held until the motion end, where the closing lets them go.
    std::shared_ptr<void> dark_token, hide_token, zcolour_token, caption_token, monster_token;

    // The actor chain and its remembered points.
    step_ref chain;
    step_ref after_caption;  // D0
    step_ref after_camera;   // D1
    step_ref motion_start;

    // The node t seconds after the motion start (one per time).
    step_ref node_at(double t);
    // The node of the prelude at max(0, cast length + t) after D1.
    step_ref node_at_cast(double t);

    // Continues the chain with a step; starts a step on the chain.
    step_ref then(step_ref step);
    void start_on_chain(step_ref step);

    std::map<double, step_ref> slots;
    std::map<double, step_ref> cast_slots;

    // Filled by the hit marks: the time of each target entry's last hit
    // (NaN: none, the first hit stands for it).
    std::vector<double> last_hits;
    double last_hit_of(size_t target) const {
        return target < last_hits.size() && !std::isnan(last_hits[target]) ? last_hits[target] : first_hit();
    }
    // The voices collected by the numbers and the closing, by time: one
    // speak step per time chooses among its candidates.
    std::map<double, std::multimap<int32_t, unit_ref>> voice_slots;
    void add_voice(double t, int32_t kind, const unit_ref& unit) { voice_slots[t].emplace(kind, unit); }
};

// The passes of one build, in the order the build calls them.
class presentation_passes {
public:
    virtual ~presentation_passes() = default;
    // Stand point, walk times and the hand-off record (before anything is pushed).
    virtual void plan_approach(build_context_t& c);
    // The pause lengths of the prelude.
    virtual void plan_prelude(build_context_t& c);
    // Caption, start camera, prelude and approach: leaves the chain at the
    // motion start (sets after_caption and after_camera).
    virtual void opening(build_context_t& c);
    // Starts the animation and runs the motion script; sets motion_length.
    virtual void motion_script(build_context_t& c);
    virtual void hit_marks(build_context_t& c);
    virtual void numbers_and_voices(build_context_t& c);
    // Walk home, releases, state fixes, revivals and voices; leaves the
    // phase's tail, fix node and actors current.
    virtual void closing(build_context_t& c);
};

presentation_passes& passes();
// nullptr puts the default passes back.
void install_passes(presentation_passes* p);

}  // namespace ronsel::battle::presentation

namespace ronsel::battle::phase {

// Lays out the presentation of one result in the action phase.
presentation::return_leg_t build_action_animation(animation_top_level_t& phase, calculator::action_view_t& result,
                                                  bool next_has_streak, bool next_has_early_fix,
                                                  const presentation::return_leg_t* previous);

// The fall of one knocked-out unit on the chain end `end`: the camera turns
// to it and it trembles, 0.1 s later the fall sound and its voice of kind 13,
// and the next fall 0.4 s after that. Returns the new end (unchanged when the
// unit is gone).
presentation::step_ref lay_out_fall(core::core_t& core, presentation::step_ref end,
                                    const std::weak_ptr<unit::unit_t>& unit, uint64_t look_serial);

}  // namespace ronsel::battle::phase
