// What the battle's stages (opening, upkeep, turn end, closing) and the
// per-turn vital step ask of one battle core, answered from that core: its
// outcome and stored result, the turn counter, the roster with its voices,
// conditions and vitals, the field state's element points and field
// condition, the camera framing, the script-call queue and the result
// balloon. What of it the screen shows (the call's steps, the balloons and
// their font, the vital effect) it asks of the battle presentation through
// presentation_hooks.h. The battle core makes one when it is made and
// installs it for the stages while it lives (battle_system.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/vital_phase.h"

namespace ronsel::battle {

class system_t;
namespace unit {
class unit_t;
}

namespace phase {

class battle_phases_t : public turn_phases_port, public vital_port {
public:
    explicit battle_phases_t(system_t& battle) : battle_(battle) {}

    // ---- the outcome and the script calls
    int32_t outcome() override;
    int32_t stored_result() override;
    void finish(int32_t outcome) override;
    bool script_has_entry(const std::string& name) override;
    bool script_has_entry(const std::string& script, const std::string& entry) override;
    void queue_script_call(const std::string& target, const std::string& argument) override;

    // ---- the stages
    void show_element_indicators(bool shown) override;
    bool play_side_voice(int32_t side, int32_t kind) override;
    void begin_turn() override;
    void prune_cursor_requests() override;
    std::vector<due_event_t> collect_due_events() override;
    void present_call(const std::shared_ptr<unit::unit_t>& caller,
                      const std::vector<std::weak_ptr<unit::unit_t>>& added) override;
    bool is_busy(const std::shared_ptr<unit::unit_t>& unit) override;
    std::shared_ptr<common::phase::phase_t> build_vital_phase(const top_ref& top, device by) override;
    int32_t element_point_gain() override;
    std::vector<int32_t> element_points() override;
    void set_element_point(int32_t index, int32_t value) override;
    void update_element_power(const std::vector<int32_t>& values) override;
    void frame_party_camera() override;
    double voice_seconds_since(int32_t kind) override;
    bool result_voice_on() override;
    void reset_speed() override;
    int32_t measure_line(const std::string& line) override;
    std::shared_ptr<void> show_balloon(const balloon_layout_t& layout, const std::vector<std::string>& lines) override;
    void play_se(const std::string& name) override;

    // ---- the vital step
    void frame_camera() override;
    double recovery_factor(int32_t side, int32_t vital) override;
    void play_voice_list(const std::vector<voice_entry_t>& voices) override;

private:
    system_t& battle_;
    // The result lines' font, made by the presentation at the first page and
    // kept for the battle's life; untyped because its type belongs to the
    // presentation above this room.
    std::shared_ptr<void> result_font_;
};

// The vital step's view of one battle unit.
vital_unit_ref make_vital_unit(const std::shared_ptr<unit::unit_t>& unit);

// The work of a new turn on the battle: the turn counter, the units' random
// words, the field condition's turn and, while the special rule is pending,
// condition 0x2000104 on the last live foe with unit id 1110.
void begin_battle_turn(system_t& battle);

}  // namespace phase
}  // namespace ronsel::battle
