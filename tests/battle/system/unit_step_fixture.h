// Unit step tests: a bare battle core, units with bodies on it, a recording
// battle camera and the ticket channels cleared around each test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/camera_framing.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_steps.h"
#include "rlib/core.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet_timing.h"
#include "tests/foundation/values/log_capture.h"
#include "tests/rlib/bare_core.h"

namespace unitsteptest {

using namespace ronsel;
using battle::grid_cell_t;
using battle::unit::unit_list_t;
using battle::unit::unit_t;
using battle::unit::detail::inner_t;
using battle::unit::detail::outer_t;

// Points at the running fixture's log and is null outside a test, when note() drops its line.
inline std::vector<std::string>* g_log = nullptr;
inline void note(const std::string& line) {
    if (g_log) g_log->push_back(line);
}

using bare_battle_t = rlibtest::bare_core_t;

// One framing request as the camera received it.
struct framing_t {
    std::string op;
    core::core_t* core = nullptr;
    // Holds the kind for "full" and the mode for "unit" and "units"; "cells" has neither and
    // leaves it 0.
    int32_t kind_or_mode = 0;
    bool flag = false;
    double rate = 0.0;
    // Non-owning and meant for identity checks: the record doesn't keep the unit alive, so don't
    // dereference it once the unit may be gone.
    const unit_t* unit = nullptr;
    win::D3DXVECTOR3 centre{0.0f, 0.0f, 0.0f};
    unit_list_t units;
    std::vector<grid_cell_t> cells;
};
inline std::vector<framing_t> g_framings;

// The camera's framing requests, recorded in g_framings.
struct recording_camera_t : battle::camera_framing_t {
    // The one request that carries a flag; in records of the other operations it stays false.
    void frame_full(core::core_t& core, int32_t kind, bool flag, double rate) override {
        framing_t f;
        f.op = "full", f.core = &core, f.kind_or_mode = kind, f.flag = flag, f.rate = rate;
        g_framings.push_back(f);
    }
    void frame_unit(core::core_t& core, const std::shared_ptr<unit_t>& unit, int32_t mode, double rate) override {
        framing_t f;
        f.op = "unit", f.core = &core, f.kind_or_mode = mode, f.rate = rate, f.unit = unit.get();
        g_framings.push_back(f);
    }
    void frame_units(core::core_t& core, int32_t mode, const win::D3DXVECTOR3& centre, const unit_list_t& units,
                     double rate) override {
        framing_t f;
        f.op = "units", f.core = &core, f.kind_or_mode = mode, f.rate = rate, f.centre = centre, f.units = units;
        g_framings.push_back(f);
    }
    void frame_cells(core::core_t& core, std::vector<grid_cell_t> cells, double rate) override {
        framing_t f;
        f.op = "cells", f.core = &core, f.rate = rate, f.cells = std::move(cells);
        g_framings.push_back(f);
    }
};

// The camera is a function static because the installed pointer must stay valid from SetUp to
// TearDown. It has no state of its own, so sharing it between tests is harmless once g_framings is
// cleared.
inline void install_recording_camera() {
    static recording_camera_t camera;
    battle::install_camera_framing(&camera);
}

// On the fake platform: puppets read their timing file from the fake game folder.
class UnitStepTest : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        puppet::reset_timing_table_for_tests();
        // Set before the battle exists, so that anything noted from there on lands in this test's
        // log.
        g_log = &log;
        g_framings.clear();
        serial::reset_serials();
        install_recording_camera();
        battle = pre_shared_make<bare_battle_t>();
    }
    void TearDown() override {
        // Units go before the battle they were made on, and the global pointers to the camera and
        // the active battle are cleared after both.
        units.clear();
        battle.reset();
        battle::install_camera_framing(nullptr);
        battle::set_active_battle(nullptr);
        serial::reset_serials();
        g_framings.clear();
        // The log is a member of the fixture, so this pointer has to be cleared before the fixture
        // is destroyed or it would dangle.
        g_log = nullptr;
        puppet::reset_timing_table_for_tests();
        LogTest::TearDown();
    }

    // The fixture keeps a reference in units besides the returned one. A test that wants the unit
    // gone must drop both.
    std::shared_ptr<unit_t> add_unit() {
        auto body = inner_t::make(battle);
        auto unit = unit_t::make(battle, std::make_shared<outer_t>(body));
        units.push_back(unit);
        return unit;
    }
    // One advance of the battle core's advancer list.
    void advance(double seconds, bool running = true) {
        inputter::state_t state;
        state.frame_elapsed = seconds;
        // A paused frame still has a length but contributes no running time: advance(0.3, false)
        // gives frame_elapsed 0.3 and elapsed 0.0.
        state.elapsed = running ? seconds : 0.0;
        state.running = running;
        // Reaches just the nodes linked into the battle's list, so a timed step has to link itself
        // before this call moves it.
        battle->advancers.for_each([&](advancer::node_t& node) { node.advance(state); });
    }

    std::vector<std::string> log;
    // Units refer back to their core weakly, as the lock() in timed steps shows, so this pointer
    // is what keeps the battle alive during a test.
    std::shared_ptr<bare_battle_t> battle;
    std::vector<std::shared_ptr<unit_t>> units;
};

}  // namespace unitsteptest
