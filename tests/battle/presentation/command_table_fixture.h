// The fixture of the effect command table tests: a battle data tree, fake
// units (the acting one and two marked ones), the recording spawner table
// installed, and a check of one recorded spawner call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "effect/effect_table.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/effect_unit_fixture.h"

namespace command_table_fixture {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::effect;
using namespace effect_unit_fixture;
using battletest::Tree;
using battletest::WriteData;
using V = win::D3DXVECTOR3;

// An expected argument: a number or a point.
using Arg = std::variant<double, V>;

inline void ExpectCall(const spawner_call_t& call, const std::string& name, const std::vector<Arg>& args,
                const std::string& what) {
    EXPECT_EQ(call.name, name) << what;
    ASSERT_EQ(call.arguments.size(), args.size()) << what << " " << name;
    for (size_t i = 0; i < args.size(); ++i) {
        const EffectValue& got = call.arguments[i];
        if (const double* want = std::get_if<double>(&args[i])) {
            double have = 0;
            if (const double* d = std::get_if<double>(&got))
                have = *d;
            else if (const int64_t* n = std::get_if<int64_t>(&got))
                have = double(*n);
            else
                ADD_FAILURE() << what << " " << name << " argument " << i << " is no number";
            EXPECT_NEAR(have, *want, 1e-4) << what << " " << name << " argument " << i;
        } else {
            const V& want_p = std::get<V>(args[i]);
            const V* p = std::get_if<V>(&got);
            ASSERT_NE(p, nullptr) << what << " " << name << " argument " << i << " is no point";
            EXPECT_NEAR(p->x, want_p.x, 1e-4f) << what << " " << name << " argument " << i;
            EXPECT_NEAR(p->y, want_p.y, 1e-4f) << what << " " << name << " argument " << i;
            EXPECT_NEAR(p->z, want_p.z, 1e-4f) << what << " " << name << " argument " << i;
        }
    }
}

class CommandTable : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        install_effect_unit_port(&units_);
        install_command_spawners(&recording_command_spawners());
        clear_spawner_calls();
        set_spawner_recording(true);
        self_ = UnitMark(self_unit_);
        c_.source = &self_;
        c_.aim = {0, 0, 1};
        c_.units_1 = &a_;
        c_.units_2 = &b_;
    }
    void TearDown() override {
        set_spawner_recording(false);
        clear_spawner_calls();
        install_command_spawners(nullptr);
        install_effect_unit_port(nullptr);
        BattleDataTest::TearDown();
    }
    // Runs command id with the parameter object of the JSON text through its
    // dispatcher slot.
    void Run(int32_t id, const std::string& json) {
        reset_effect_table();
        WriteData("btEffect", Tree("[[1, " + std::to_string(id) + ", " + json + "]]"));
        const command_entry* e = find_entry(1);
        ASSERT_TRUE(e && e->size() == 1);
        command_handler h = handler_for(id);
        ASSERT_NE(h, nullptr);
        c_.params = (*e)[0]->params;
        h(c_);
    }

    fake_units units_;
    // The acting unit: a body 6 high at the origin, on side 1, its front 2 to
    // the right and 4 ahead.
    fake_unit self_unit_{.low = {0, 0, 0}, .high = {0, 6, 0}, .side = 1, .front = {2, 0, 4}};
    // The marked units: bodies 4 and 2 high.
    fake_unit one_{.low = {4, 0, 10}, .high = {4, 4, 10}, .side = 2};
    fake_unit two_{.low = {-4, 0, 12}, .high = {-4, 2, 12}, .side = 2};
    mark_t self_;
    list_marker a_{{}, mark_t::at({0, 0, 0})};
    list_marker b_{{UnitMark(one_), UnitMark(two_)}, mark_t::at({0, 0, 0})};
    command_context_t c_;
};

}  // namespace command_table_fixture
