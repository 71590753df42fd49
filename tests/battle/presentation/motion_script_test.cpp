// Motion scripts of actions: the time of each line from its time code and
// offset, the prelude lines, the command types and their defaults, and the
// names from data that may reach sounds, voices and scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "battle/data/master_tables.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/screen_steps.h"
#include "foundation/values/data_file.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/presentation_fixture.h"

namespace presentationtest {
namespace motion_script_test {

// Absorbs rounding in sums such as 1.0 + 0.5 x 0.4. It is far too coarse to tell a time from the
// next double after it.
constexpr double kEps = 1e-9;

// A script from (time code, offset, commands as a JSON array of arrays).
struct line_t {
    // One digit names a point of the motion, two digits the span between two points.
    int32_t code;
    // Seconds from the point for a one-digit code, but a fraction of the span for a two-digit
    // code.
    double offset;
    const char* commands;
};

// Tests set the motion and script first, then build the phase and run the clock, and last look up
// what was logged and when. clock.first gives NaN for an event that did not occur, so EXPECT_NEAR
// fails on a missing one.
class MotionScript : public PresentationTest {
protected:
    // The script holds bare pointers into the trees, so it goes first and the trees after it.
    void TearDown() override {
        system.script.reset();
        trees.clear();
        PresentationTest::TearDown();
    }
    // Turns each line's JSON into a decoded tree and files pointers to its commands under code and
    // offset. Lines that share both are appended to one list, in the order given. A tree whose
    // root is no array adds no commands.
    void Script(const std::vector<line_t>& lines) {
        auto script = std::make_shared<motion_script_t>();
        for (const line_t& l : lines) {
            const std::string bytes = battletest::Tree(l.commands);
            void* buffer = std::malloc(bytes.size());
            std::memcpy(buffer, bytes.data(), bytes.size());
            // The buffer comes from malloc and is handed over together with std::free. Holding
            // each tree by unique_ptr keeps it at one address while the vector grows, so pointers
            // taken from earlier trees stay valid.
            trees.push_back(std::make_unique<loaded_tree_t>(
                decode_value_tree({"motion", false, false}, buffer, bytes.size(), &std::free)));
            auto& list = script->sections[l.code][l.offset];
            if (const packed_value_t::array_t* a = trees.back()->root.elements())
                for (const packed_value_t& c : *a) list.push_back(&c);
        }
        system.script = script;
    }
    std::vector<std::unique_ptr<loaded_tree_t>> trees;
};

TEST_F(MotionScript, ASpanSpreadsItsOffsetsBetweenTheTwoPoints) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    // These numbers are the points the codes refer to: 2 is 0.2, 3 and 4 are the first and last
    // entry of the list, 1.0 and 1.4, and 5 is 2.0. Code 34 at offset 0.5 is therefore 1.0 + 0.5 x
    // 0.4 = 1.2.
    motion("A", 0.2, {1.0, 1.4}, 2.0);
    Script({{34, 0.0, R"([[5, "se_a"]])"}, {34, 0.5, R"([[5, "se_b"]])"}, {34, 1.0, R"([[5, "se_c", false, 0.5]])"},
            {2, -0.1, R"([[5, "se_d"]])"}, {5, 0.5, R"([[5, "se_e"]])"}});
    make_phase({action(a, {x})});
    clock.run();
    EXPECT_NEAR(clock.first("sound se_a 1.0"), 1.0, kEps);
    EXPECT_NEAR(clock.first("sound se_b 1.0"), 1.2, kEps);
    EXPECT_NEAR(clock.first("sound se_c 0.5"), 1.4, kEps);
    // A single digit adds the offset in seconds; below 0 runs at the motion start.
    EXPECT_NEAR(clock.first("sound se_d 1.0"), 0.1, kEps);
    EXPECT_NEAR(clock.first("sound se_e 1.0"), 2.5, kEps);
    // The motion lasts to its last line.
    EXPECT_NEAR(phase->motion_end, 2.5, kEps);
}

TEST_F(MotionScript, ASpanOfOnePointEndsJustAfterIt) {
    unit_ref a = add_unit("A");
    motion("A", 0.2, {1.0, 1.4}, 2.0);
    Script({{33, 1.0, R"([[1]])"}, {44, 0.0, R"([[1]])"}});
    make_phase({action(a)});
    clock.run();
    ASSERT_EQ(passes.slot_keys.size(), 1u);
    // The check needs the exact next double: a tolerance would also accept 1.0 itself, and the
    // test could not tell the end of the span from its start.
    const double just_after = std::nextafter(1.0, std::numeric_limits<double>::infinity());
    const std::vector<double>& keys = passes.slot_keys[0];
    EXPECT_NE(std::find(keys.begin(), keys.end(), just_after), keys.end());
    // Offset 0 of a one-point span is the point itself.
    EXPECT_NE(std::find(keys.begin(), keys.end(), 1.4), keys.end());
}

TEST_F(MotionScript, LinesBeforeTheStartRunInThePreludeWithTheFlag) {
    // The action keeps only the address of the record, so static storage lets it outlive the phase
    // and the fixture's teardown.
    static bt_skill_t skill{};
    skill.id = 7;
    skill.flags2 = 0x20000000;
    unit_ref a = add_unit("A");
    motion("A", 0.2, {0.4}, 1.0);
    // Point 2 is at 0.2, so the line falls at 0.2 - 0.3 = -0.1, before the motion begins.
    Script({{2, -0.3, R"([[5, "se_a"]])"}});
    // A prelude of 0.5 s: the line lands 0.1 s before its end.
    passes.on_plan = [](presentation::build_context_t& c) { c.cast_length = 0.5; };
    auto r = action(a);
    r->skill = &skill;
    make_phase({r});
    clock.run();
    EXPECT_NEAR(clock.first("sound se_a 1.0"), 0.4, kEps);
}

TEST_F(MotionScript, WithoutTheFlagLinesBeforeTheStartRunAtTheStart) {
    unit_ref a = add_unit("A");
    motion("A", 0.2, {0.4}, 1.0);
    Script({{2, -0.3, R"([[5, "se_a"]])"}});
    // Script and cast_length are the same as with the flag; only the skill record is left out, and
    // the line moves from 0.4 to 0.0.
    passes.on_plan = [](presentation::build_context_t& c) { c.cast_length = 0.5; };
    make_phase({action(a)});
    clock.run();
    EXPECT_NEAR(clock.first("sound se_a 1.0"), 0.0, kEps);
}

TEST_F(MotionScript, CommandsTakeTheirDefaults) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    // Most commands carry only their type, so the arguments in the log are the defaults. The two
    // 21 commands show that a missing argument counts as true, and 12 and 0.5 show given values
    // passing through.
    Script({{0, 0.0, R"([[4], [3, 12], [7], [21], [21, false], [16], [17], [15, 0.5], [14], [22]])"}});
    auto r = action(a, {x});
    r->targets[0].hit = true;
    // The only source of the (1,2,2) in the logged look; the script itself names no cell.
    r->target_cells = {{1, 2, 2}};
    make_phase({r});
    clock.run();
    // Code 0 with offset 0 puts all of these commands at time 0. The dump in the message shows
    // what was logged instead when one is missing.
    for (const char* what : {"effect A 0 1 1", "singly A 12 0", "hide 1", "reverse A 1", "reverse A 0",
                             "look units A 1 nan,nan,nan nan", "full A 3 1 nan", "look points A 0.5 (1,2,2)", "look A 1 nan"})
        EXPECT_NEAR(clock.first(what), 0.0, kEps) << what << "\n" << clock.dump();
    // No conditions-fix record: nothing fixed. The targets' camera was
    // asked for, so no fallback look follows.
    EXPECT_TRUE(std::isnan(clock.first("fix conditions")));
    EXPECT_EQ(clock.all("look points A 0.5 (1,2,2)").size(), 1u);
    EXPECT_TRUE(std::isnan(clock.first("look points A nan (1,2,2)")));
}

TEST_F(MotionScript, VoiceKindSixBecomesSevenForAnotherTarget) {
    unit_ref a = add_unit("A"), x = add_unit("X", 2);
    motion("A", 0.2, {0.4}, 1.0);
    // A number picks a voice kind and a string a named voice. Only kind 6 depends on the target: X
    // is not the actor, so it turns into 7, while 3 stays 3.
    Script({{0, 0.0, R"([[10, 6], [10, 3], [10, "hero_01"]])"}});
    make_phase({action(a, {x})});
    clock.run();
    EXPECT_NEAR(clock.first("voice A 7"), 0.0, kEps);
    EXPECT_NEAR(clock.first("voice A 3"), 0.0, kEps);
    EXPECT_NEAR(clock.first("named voice hero_01"), 0.0, kEps);
    EXPECT_TRUE(std::isnan(clock.first("voice A 6")));
}

TEST_F(MotionScript, VoiceKindSevenBecomesSixWhenTheActorIsItsOnlyTarget) {
    unit_ref a = add_unit("A");
    motion("A", 0.2, {0.4}, 1.0);
    Script({{0, 0.0, R"([[10, 7]])"}});
    // The actor is the whole target list here, the mirror image of the case above.
    make_phase({action(a, {a})});
    clock.run();
    EXPECT_NEAR(clock.first("voice A 6"), 0.0, kEps);
}

TEST_F(MotionScript, NamesFromDataThatAreNoBareNamesAreRefused) {
    unit_ref a = add_unit("A");
    motion("A", 0.2, {0.4}, 1.0);
    // The raw string keeps the JSON escapes, so the first name is decoded as two dots, one
    // backslash and "se". Only the last 19 command is expected in the log, with "top" as the label
    // it was not given.
    Script({{0, 0.0,
             R"([[5, "..\\se"], [5, "a b"], [10, "voice/01"], [19, "C:\\x"], [19, "ok", "l b l"], [19, "start"],
                 [5, "se_ok", true], [5, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]])"}});
    make_phase({action(a)});
    clock.run();
    EXPECT_NEAR(clock.first("script start top"), 0.0, kEps);
    // Only-if-hit with no target hit plays nothing; 32 characters are too many.
    for (const std::string& e : {std::string("sound"), std::string("named voice")})
        for (const auto& ev : clock.events) EXPECT_NE(ev.what.rfind(e, 0), 0u) << ev.what;
    // Exactly one: no refused command may fall back to this script.
    EXPECT_EQ(clock.all("script start top").size(), 1u);
    EXPECT_TRUE(presentation::is_bare_data_name("ef_064"));
    EXPECT_FALSE(presentation::is_bare_data_name(""));
    EXPECT_FALSE(presentation::is_bare_data_name("se.wav"));
}

TEST_F(MotionScript, WhiteFlashFadesDefaultToAQuarterOfItsTime) {
    unit_ref a = add_unit("A");
    motion("A", 0.2, {0.4}, 1.0);
    Script({{0, 0.0, R"([[20, 1.0]])"}});
    make_phase({action(a)});
    clock.run();
    std::shared_ptr<battle::unit::detail::white_t> white;
    // The flash is not logged on the clock, so it is looked up among the objects the battle owns.
    for (const auto& o : battle->owned)
        if (auto w = std::dynamic_pointer_cast<battle::unit::detail::white_t>(o)) white = w;
    ASSERT_TRUE(white);
    EXPECT_EQ(white->total, 1.0);
    EXPECT_EQ(white->fade_in, 0.25);
    EXPECT_EQ(white->fade_out, 0.25);
}

TEST_F(MotionScript, ScriptedMovesGoToTheStandPointShiftedAwayFromTheActorsSide) {
    unit_ref a = add_unit("A", 1);
    motion("A", 0.2, {0.4}, 1.0);
    // The arguments are duration, x offset, then height or turn, then z offset. From the stand
    // point (10, 0, 5) the straight move goes to 10 - 2 = 8 and 5 - 0.1 = 4.9. The jump goes to 10
    // - 1 = 9 and 5 + 0.5 = 5.5, without the 0.1. The helical move's -2.0 becomes 2 x 0.3 = 0.6 s.
    Script({{0, 0.0, R"([[11, 0.5, 2.0], [12, 0.25, 1.0, 3.0, 0.5], [13, -2.0, 0, 1.5]])"}});
    passes.on_plan = [](presentation::build_context_t& c) {
        c.stand_point = win::D3DXVECTOR3(10.0f, 0.0f, 5.0f);
        c.walk_before = 0.3;
    };
    make_phase({action(a)});
    clock.run();
    // Side 1: the x offset counts leftwards; straight and helical moves end 0.1 nearer.
    EXPECT_NEAR(clock.first("straight A 8,0,4.9 0.5 1"), 0.0, kEps) << clock.dump();
    EXPECT_NEAR(clock.first("jump A 9,0,5.5 0.25 3"), 0.0, kEps) << clock.dump();
    // A negative duration is that many approach walks.
    EXPECT_NEAR(clock.first("helix A 10,0,4.9 0.6 1.5"), 0.0, kEps) << clock.dump();
}

}  // namespace motion_script_test
}  // namespace presentationtest
