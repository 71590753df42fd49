// One battle: the core that the port makes from a start record and runs in
// the process list under the name "Battle". It decides its construction and
// destruction order, the outcome rule, the check of the start record, the
// per-frame callback, teardown and the switch into automatic play; the
// battle's phases run inside the core framework.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rlib/core.h"

namespace ronsel {

class user_dat_t;
class battle_info_t;

namespace battle {

namespace unit {
class unit_t;
}

// Start record of a battle or of anything run with the party data.
struct initialize_t : core::initialize_t {
    std::shared_ptr<user_dat_t> party;
    int32_t flag = 0;        // handed on as the field container's flag
    int32_t base_level = 0;  // enemy levels are relative to it
};

// Start record of a battle made by the port.
struct battle_initialize_t : initialize_t {
    int32_t group = 0;  // the battle group file to load
};

// Holds the battle info first, so that the master tables stay loaded until
// the rest of the battle is gone.
struct pre_system_t {
    pre_system_t();
    std::shared_ptr<battle_info_t> info;
};

class system_t : public pre_system_t, public core::core_t {
public:
    // Only through pre_shared_make; takes the start record over from the
    // holder (which is left empty).
    system_t(const std::shared_ptr<system_t>& self, std::unique_ptr<core::initialize_t>& holder);
    ~system_t() override;

    // The outcome rule: undecided while both sides have a live unit.
    int32_t result() override { return outcome(); }
    bool on_start() override { return initialize(); }
    void invoke_callback() override;
    void finalize() override { teardown(); }

    int32_t outcome();
    // Start check: true for a battle start record; the record is deleted
    // either way, so a second run finds none and fails.
    bool initialize();
    void teardown();

    // Automatic play: 0 off, 1 with the configured speed, others at the
    // current speed.
    void set_auto(int32_t mode);
    void reset_speed() { speed = 1.0; }

    // A one-shot callback run by the next per-frame callback hook.
    std::function<void()> pending_callback;

    inputter::container_t input;
    drawer::container_t drawing;
    std::shared_ptr<user_dat_t> party;
    // The battle's units of both sides.
    std::vector<std::shared_ptr<unit::unit_t>> units;
    int32_t flag = 0;
    int32_t base_level = 0;
    std::unique_ptr<core::initialize_t> start;
    // {min x, min y, max x, max y} of the two sides' areas.
    int32_t player_area[4] = {};
    int32_t enemy_area[4] = {};
    // The current automatic-play controller (none while off).
    std::shared_ptr<void> auto_controller;
    std::shared_ptr<void> results;  // the settled results: settlement runs once
};

// The battle-wide automatic-command factor (1.0 at each battle's start).
float& auto_command_factor();

}  // namespace battle
}  // namespace ronsel
