// Battle effect commands: the btEffect table, the parameter readers, target
// resolution into marks, locating marks and running an entry's commands.
#include <gtest/gtest.h>

#include <cstddef>

#include <cmath>
#include <limits>
#include <map>

#include "battle/data/bt_config.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "foundation/system/random.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/battle/presentation/effect_unit_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::effect;
using battletest::Tree;
using battletest::WriteData;
using V = win::D3DXVECTOR3;

constexpr float kPi = 3.14159265358979f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using namespace effect_unit_fixture;

class EffectCommands : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        install_effect_unit_port(&units_);
        // Side 1: three columns at x -4, 0, 4; two rows at z 10, 12.
        std::vector<std::string> items(69, "0");
        const std::vector<std::string> side1 = {"3", "2", "-4", "10", "4", "12"};
        for (size_t i = 0; i < side1.size(); ++i) items[7 + i] = items[13 + i] = side1[i];
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        WriteData("btConfig", Tree(s + "]"));
        unload_bt_config();
        self_unit_ = {{1, 0, 1}, {1, 6, 1}, 2.0f, 1, 2.0f, V{1, 0, 1}, false, {3, 0, 1}};
        self_ = UnitMark(self_unit_);
        c_.source = &self_;
        c_.aim = {0, 0, 1};
        c_.units_1 = &a_;
        c_.units_2 = &b_;
    }
    void TearDown() override {
        install_effect_unit_port(nullptr);
        unload_bt_config();
        BattleDataTest::TearDown();
    }
    // The parameter object of the JSON text, kept in a one-entry btEffect.
    const packed_value_t* Params(const std::string& json) {
        reset_effect_table();
        WriteData("btEffect", Tree("[[1, 1, " + json + "]]"));
        const command_entry* e = find_entry(1);
        EXPECT_TRUE(e && e->size() == 1);
        return e && !e->empty() ? (*e)[0]->params : nullptr;
    }
    void Use(const std::string& json) { c_.params = Params(json); }

    fake_units units_;
    fake_unit self_unit_;
    mark_t self_;
    list_marker a_{{}};
    list_marker b_{{}};
    command_context_t c_;
};

void ExpectPoint(const V& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST_F(EffectCommands, EntriesAreIndexedWithTheirParameterObjects) {
    WriteData("btEffect", Tree(R"([[7, 12, {"time": 0.5}, 13, 14, {}], [0, 5], ["x", 5], [8], [7, 99], 3, [],
                                  [9, "y", 2.5]])"));
    const command_entry* seven = find_entry(7);
    ASSERT_NE(seven, nullptr);
    ASSERT_EQ(seven->size(), 3u);  // the first entry of 7 holds
    EXPECT_EQ((*seven)[0]->number, 12);
    ASSERT_NE((*seven)[0]->params, nullptr);
    EXPECT_EQ((*seven)[0]->params->find("time")->as_double(), 0.5);
    EXPECT_EQ((*seven)[1]->number, 13);
    EXPECT_EQ((*seven)[1]->params, nullptr);
    EXPECT_EQ((*seven)[2]->number, 14);
    ASSERT_NE((*seven)[2]->params, nullptr);
    EXPECT_TRUE((*seven)[2]->params->is_object());
    ASSERT_NE(find_entry(8), nullptr);
    EXPECT_TRUE(find_entry(8)->empty());
    EXPECT_EQ(find_entry(0), nullptr);
    EXPECT_EQ(find_entry(5), nullptr);
    ASSERT_NE(find_entry(9), nullptr);  // commands that are not integers count as 0
    EXPECT_EQ((*find_entry(9))[0]->number, 0);
    EXPECT_EQ((*find_entry(9))[1]->number, 0);

    // After a reset the next lookup reads the file again.
    reset_effect_table();
    WriteData("btEffect", Tree("[[7, 40]]"));
    ASSERT_NE(find_entry(7), nullptr);
    EXPECT_EQ((*find_entry(7))[0]->number, 40);
}

TEST_F(EffectCommands, AMissingFileGivesNoEntries) {
    EXPECT_EQ(find_entry(7), nullptr);
    WriteData("btEffect", Tree("[[7, 1]]"));
    EXPECT_NE(find_entry(7), nullptr);  // tried again
}

TEST_F(EffectCommands, SinglyRecordsAreFoundById) {
    WriteData("btSingly", battletest::Table(std::vector<bt_singly_t>{{203, kNaN, -2.0f}, {4, 0.5f, 1.5f}}));
    ASSERT_NE(find_singly(4), nullptr);
    EXPECT_EQ(find_singly(4)->factor, 1.5f);
    ASSERT_NE(find_singly(203), nullptr);
    EXPECT_EQ(find_singly(5), nullptr);
}

TEST_F(EffectCommands, ReadersKeepTheirDefaults) {
    struct case_t {
        std::string json;
        bool box, sound, blue;
        double time;
        int32_t area, color, value, to_no;
        uint32_t colorex;
        float value_f;
    };
    const std::vector<case_t> cases = {
        {"{}", true, true, false, 9.0, 3, 4, 6, 7, 5u, 1.5f},
        {R"({"box": false, "sound": false, "blue": true, "time": 0.25, "area": 11, "color": -2, "value": 8,
             "to_no": 2, "colorex": 4294967295, "value_f": 1})",
         true, false, true, 0.25, 11, -2, 8, 2, 4294967295u, 8.0f},
        {R"({"box": true, "time": "x", "area": "y", "value": 2.5})", false, true, false, 9.0, 3, 4, 6, 7, 5u, 2.5f},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json);
        Use(k.json);
        EXPECT_EQ(c_.read_box(), k.box);
        EXPECT_EQ(c_.read_sound(), k.sound);
        EXPECT_EQ(c_.read_blue(), k.blue);
        EXPECT_EQ(c_.read_time(9.0), k.time);
        EXPECT_EQ(c_.read_area(3), k.area);
        EXPECT_EQ(c_.read_color(4), k.color);
        EXPECT_EQ(c_.read_colorex(5u), k.colorex);
        EXPECT_EQ(c_.read_to_no(7), k.to_no);
        EXPECT_EQ(c_.read_value_float(1.5f), k.value_f);
        if (k.json.find("2.5") == std::string::npos) {
            EXPECT_EQ(c_.read_value(6), k.value);
        }
    }
    c_.params = nullptr;
    EXPECT_TRUE(c_.read_box());
    EXPECT_TRUE(c_.read_sound());
}

// The shared generator set to (0, 0, 7, c): with x and y zero a step only
// mixes w, so the first output is d1 = c ^ (c >> 19), the second
// d2 = d1 ^ (d1 >> 19), and afterwards the state is (7, c, d1, d2).
struct seeded_draws_t {
    uint32_t c, d1, d2;
};
class SeededGenerator {
public:
    explicit SeededGenerator(uint32_t c) : kept_(global_xorshift128()) { global_xorshift128() = xorshift128_t(0, 0, 7, c); }
    ~SeededGenerator() { global_xorshift128() = kept_; }
    // Exactly two steps were taken.
    static void ExpectTwoStepsFrom(const seeded_draws_t& k) {
        const xorshift128_t& g = global_xorshift128();
        EXPECT_EQ(g.x, 7u);
        EXPECT_EQ(g.y, k.c);
        EXPECT_EQ(g.z, k.d1);
        EXPECT_EQ(g.w, k.d2);
    }

private:
    xorshift128_t kept_;
};

// u = (d2 >> 8) / 2^24: 0 for d2 = 0 or 1, 0.5 for 0x80000000 and 0x80000001,
// 1 - 2^-24 for 0xFFFFFFFF.
constexpr seeded_draws_t kDrawsU0Even{0, 0, 0};
constexpr seeded_draws_t kDrawsU0Odd{1, 1, 1};
constexpr seeded_draws_t kDrawsHalfEven{0x80000000u, 0x80001000u, 0x80000000u};
constexpr seeded_draws_t kDrawsHalfOdd{0x80000001u, 0x80001001u, 0x80000001u};
constexpr seeded_draws_t kDrawsTopEven{0xFFFFFFFFu, 0xFFFFE000u, 0xFFFFFFFFu};

// A random angle: u x 10 deg - 5 deg, plus 30 deg when the first draw is odd,
// else 60 deg; u from the top 24 bits of the second draw.
TEST_F(EffectCommands, RandomAngleTakesItsBandFromTheFirstDrawAndItsPlaceFromTheSecond) {
    struct case_t {
        seeded_draws_t draws;
        float angle;  // radians
    };
    const case_t cases[] = {
        {kDrawsU0Even, 0.9599311f},    // 55 deg
        {kDrawsU0Odd, 0.4363323f},     // 25 deg
        {kDrawsHalfEven, 1.0471976f},  // 60 deg
        {kDrawsHalfOdd, 0.5235988f},   // 30 deg
        {kDrawsTopEven, 1.1344640f},   // just below 65 deg
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.draws.c);
        SeededGenerator seeded(k.draws.c);
        EXPECT_NEAR(random_angle(), k.angle, 3e-7f);
        SeededGenerator::ExpectTwoStepsFrom(k.draws);
    }
}

// A missing angle is 60 deg - 5 deg + u x 10 deg (the first draw only steps the
// generator); the other side mirrors it: pi - ((a + pi) mod 2 pi).
TEST_F(EffectCommands, AMissingAngleIsDrawnAroundSixtyDegreesAndMirroredForTheOtherSide) {
    struct case_t {
        seeded_draws_t draws;
        float angle;
    };
    const case_t cases[] = {
        {kDrawsU0Even, 0.9599311f},    // 55 deg
        {kDrawsU0Odd, 0.9599311f},     // an odd first draw changes nothing
        {kDrawsHalfOdd, 1.0471976f},   // 60 deg
        {kDrawsTopEven, 1.1344640f},   // just below 65 deg
    };
    Use("{}");
    for (int side : {1, 2}) {
        self_unit_.side = side;
        for (const case_t& k : cases) {
            SCOPED_TRACE(testing::Message() << "side " << side << " c " << k.draws.c);
            SeededGenerator seeded(k.draws.c);
            EXPECT_NEAR(c_.read_angle(kNaN), side == 1 ? k.angle : -k.angle, 1e-6f);
            SeededGenerator::ExpectTwoStepsFrom(k.draws);
        }
    }
    // A given angle draws nothing.
    self_unit_.side = 1;
    SeededGenerator seeded(kDrawsHalfOdd.c);
    EXPECT_NEAR(c_.read_angle(0.3f), 0.3f, 1e-6f);
    EXPECT_EQ(global_xorshift128().w, kDrawsHalfOdd.c);
}

TEST_F(EffectCommands, AGivenAngleIsMirroredForTheOtherSide) {
    Use("{}");
    EXPECT_NEAR(c_.read_angle(0.3f), 0.3f, 1e-6f);
    self_unit_.side = 2;
    EXPECT_NEAR(c_.read_angle(0.3f), -0.3f, 1e-6f);  // pi - (0.3 + pi)
    Use(R"({"angle": 1.0})");
    EXPECT_NEAR(c_.read_angle(0.3f), -1.0f, 1e-6f);
    Use(R"({"angle": 4.0})");
    EXPECT_NEAR(c_.read_angle(0.3f), kPi - (4.0f + kPi - 2 * kPi), 1e-5f);  // wrapped into [0, 2pi)
}

TEST_F(EffectCommands, BodyHalfHeightIsCompressedAboveThree) {
    struct case_t {
        float height, half;
    };
    for (const case_t& k : std::vector<case_t>{{4, 2}, {6, 3}, {12, 4}, {22, 5}}) {
        mark_t m = mark_t::at({0, 0, 0});
        m.box_high = {0, k.height, 0};
        EXPECT_NEAR(body_half_height(m), k.half, 1e-5f) << k.height;
    }
}

TEST_F(EffectCommands, ScaleForms) {
    // The acting unit: half-height 3, ratio 2.
    fake_unit other{{0, 0, 0}, {0, 12, 0}, 0.5f};  // half-height 6 -> 4
    struct case_t {
        std::string json;
        float fixed;      // NaN: per mark
        float with_unit;  // for a mark on `other`
    };
    const std::vector<case_t> cases = {
        {"{}", 1.5f, 1.5f},
        {R"({"scale": 2})", 2.0f, 2.0f},
        {R"({"scale": "x"})", 1.5f, 1.5f},
        {R"({"scale": [0]})", 1.5f, 1.5f},
        {R"({"scale": [1]})", 6.0f, 6.0f},
        {R"({"scale": [2, 1.5]})", 4.5f, 4.5f},
        {R"({"scale": [3]})", 4.5f, 4.5f},
        {R"({"scale": [4, 1.5]})", kNaN, 3.0f},   // 0.5 * 4 * 1.5
        {R"({"scale": [5]})", kNaN, 4.0f},
        {R"({"scale": [6, 2]})", kNaN, 6.0f},     // (0.5 * 4 + 4) * 0.5 * 2
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json);
        Use(k.json);
        const scale_param p = param_float(c_, 1.5f, "scale");
        if (std::isnan(k.fixed)) {
            EXPECT_TRUE(std::isnan(p.fixed));
        } else {
            EXPECT_NEAR(p.fixed, k.fixed, 1e-5f);
        }
        mark_t m = UnitMark(other);
        EXPECT_NEAR(mark_scale(p, m), k.with_unit, 1e-5f);
    }
    // A mark without a unit: base times the radius of marker B's box points.
    fake_unit u1{{0, 0, 0}, {0, 2, 0}}, u2{{4, 0, 0}, {4, 4, 0}};
    list_marker b({UnitMark(u1), UnitMark(u2)});
    c_.units_2 = &b;
    Use(R"({"size": [4, 2]})");
    mark_t loose = mark_t::at({9, 9, 9});
    EXPECT_NEAR(mark_scale(param_float(c_, 1.0f, "size"), loose), 2.0f * std::sqrt(10.25f), 1e-4f);
    list_marker none({});
    none.disable_fallback();
    c_.units_2 = &none;
    EXPECT_EQ(mark_scale(param_float(c_, 1.0f, "size"), loose), 2.0f);
}

TEST_F(EffectCommands, DirectionModesAndTheSideRule) {
    self_unit_.low = {0, 0, 0};
    fake_unit enemy{{3, 0, 4}, {3, 2, 4}, 1.0f, 2};
    mark_t on_enemy = UnitMark(enemy);
    mark_t loose = mark_t::at({0, 0, 0});
    list_marker none({});
    none.disable_fallback();
    c_.units_2 = &none;
    struct case_t {
        std::string json;
        int32_t side;
        float unit_dir, loose_dir;
    };
    const float a = std::atan2(3.0f, 4.0f);
    const std::vector<case_t> cases = {
        {"{}", 1, a, -kPi / 2},
        {R"({"dir": 0.5})", 2, a + 0.5f, 0.5f + kPi / 2},
        {R"({"dir": [1, 0.5]})", 1, 0.5f - kPi / 2, 0.5f - kPi / 2},
        {R"({"dir": [1, 0.5]})", 2, 0.5f + kPi / 2, 0.5f + kPi / 2},
        {R"({"dir": [2]})", 1, kPi / 2, -kPi / 2},  // the marked unit is on side 2
        {R"({"dir": [7, 1]})", 2, 1 + kPi / 2, 1 + kPi / 2},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json + " side " + std::to_string(k.side));
        self_unit_.side = k.side;
        Use(k.json);
        const dir_param p = param_dir(c_, 0.0f);
        EXPECT_NEAR(mark_dir(p, on_enemy), k.unit_dir, 1e-5f);
        EXPECT_NEAR(mark_dir(p, loose), k.loose_dir, 1e-5f);
    }
    // Mode 0 for a loose mark aims at the centre of marker B's bases.
    fake_unit u1{{2, 0, 0}, {2, 1, 0}}, u2{{4, 0, 0}, {4, 1, 0}};
    list_marker b({UnitMark(u1), UnitMark(u2)});
    c_.units_2 = &b;
    self_unit_.side = 1;
    Use("{}");
    EXPECT_NEAR(mark_dir(param_dir(c_, 0.0f), loose), std::atan2(3.0f, 0.0f), 1e-5f);
}

TEST_F(EffectCommands, FromForms) {
    // The acting unit's box runs from (1, 0, 1) to (1, 6, 1).
    struct case_t {
        std::string json;
        float y, extra;
    };
    const std::vector<case_t> cases = {
        {"{}", 3.0f, 0.0f},
        {R"({"from": 0.25})", 1.5f, 0.0f},
        {R"({"from": [0.3]})", 3.0f, 0.3f},
        {R"({"from": [0.3, 1.0]})", 6.0f, 0.3f},
        {R"({"from": ["a", "b"]})", 3.0f, 0.0f},
        {R"({"from": "x"})", 3.0f, 0.0f},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json);
        Use(k.json);
        const from_t f = from_point(c_);
        ExpectPoint(f.point, 1.0f, k.y, 1.0f);
        EXPECT_FLOAT_EQ(f.extra, k.extra);
    }
    // The pull moves x and z toward the front point (3, 0, 1).
    Use(R"({"from": [0.5, 1.0]})");
    ExpectPoint(source_point(c_), 2.0f, 6.0f, 1.0f);
}

TEST_F(EffectCommands, SingleTargetKinds) {
    // Aim cell (0, 0, 1) lies at (-4, 0, 10); cells at x -4, 0, 4 on row z 10.
    fake_unit u1{{0, 0, 0}, {0, 2, 0}}, u2{{4, 0, 0}, {4, 4, 0}};
    struct case_t {
        std::string json;
        int marks_b;  // units on marker B
        V p;
    };
    const std::vector<case_t> cases = {
        {"{}", 0, {-4, 0.01f, 10}},
        {R"({"to": [0, 1.0]})", 0, {-4, 5.01f, 10}},
        {R"({"to": 0.5})", 0, {-4, 2.51f, 10}},
        {R"({"to": [1]})", 1, {0, 1.01f, 0}},
        {R"({"to": [1, true]})", 1, {-4, 5, 10}},  // lift 2 + (3 - 0); height NaN: the aim cell's ground
        {R"({"to": [1]})", 0, {-4, 2.51f, 10}},    // no first mark: as kind 0
        {R"({"to": [2]})", 0, {0, 2.51f, 10}},
        {R"({"to": [3]})", 0, {1, 3.01f, 1}},
        {R"({"to": [3, true]})", 0, {1, 5, 1}},
        {R"({"to": [4, 0.0]})", 1, {0, 0.01f, 0}},
        {R"({"to": [-2, 1.0]})", 1, {0, 2.01f, 0}},
        {R"({"to": [4]})", 2, {2, 1.51f, 0}},  // centre of (0, 1, 0) and (4, 2, 0)
        {R"({"to": [4, 1.0]})", 2, {2, 3.01f, 0}},
        {R"({"to": [5], "to_no": 7})", 0, {4, 2.51f, 10}},
        {R"({"to": [5], "to_no": -3})", 0, {-4, 2.51f, 10}},
    };
    c_.cells = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json + " marks " + std::to_string(k.marks_b));
        std::vector<mark_t> marks;
        if (k.marks_b >= 1) marks.push_back(UnitMark(u1));
        if (k.marks_b >= 2) marks.push_back(UnitMark(u2));
        list_marker b(marks);
        c_.units_2 = &b;
        Use(k.json);
        marker_t& m = make_target_marker(c_);
        EXPECT_EQ(&m, c_.target.get());
        ASSERT_EQ(m.size(), 1u);
        ExpectPoint(m.begin()->position, k.p.x, k.p.y, k.p.z);
        EXPECT_EQ(m.begin()->unit, nullptr);
    }
    // Kind 5 and kind 2 without cells fall back to the aim cell.
    c_.cells.clear();
    Use(R"({"to": [5]})");
    ExpectPoint(make_target_marker(c_).begin()->position, -4, 2.51f, 10);
}

TEST_F(EffectCommands, CellMarksAndOffsets) {
    c_.cells = {{0, 0, 1}, {1, 1, 1}};
    Use(R"({"to": [6, true]})");
    marker_t& m = make_target_marker(c_);
    ASSERT_EQ(m.size(), 2u);
    ExpectPoint(m.begin()[0].position, -4, 5, 10);
    ExpectPoint(m.begin()[1].position, 0, 5, 12);
    Use(R"({"to": [6]})");
    ExpectPoint(make_target_marker(c_).begin()[1].position, 0, 2.51f, 12);

    Use(R"({"to": [0, 0.0, 1.5, -2, 0.7]})");
    make_target_marker(c_);
    EXPECT_EQ(c_.offset_side, 1.5f);
    EXPECT_EQ(c_.offset_forward, -2.0f);
    EXPECT_FLOAT_EQ(c_.keep_share, 0.7f);
    Use(R"({"to": [0, "h", "a"]})");  // unreadable elements keep the reset values
    make_target_marker(c_);
    EXPECT_EQ(c_.offset_side, 0.0f);
    EXPECT_EQ(c_.keep_share, 1.0f);
}

TEST_F(EffectCommands, UnitKindsPlaceTheMarkersOwnMarks) {
    fake_unit u1{{0, 0, 0}, {0, 2, 0}}, u2{{4, 0, 0}, {4, 4, 0}};
    struct case_t {
        std::string json;
        bool on_b;
        float y1, y2;
    };
    const std::vector<case_t> cases = {
        {R"({"to": [7]})", true, 1.01f, 2.01f},
        {R"({"to": [8, 0.0]})", false, 0.01f, 0.01f},
        {R"({"to": [10, 1.0]})", false, 2.01f, 4.01f},
        {R"({"to": [8, true]})", false, 5.0f, 5.0f},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json);
        list_marker a({UnitMark(u1), UnitMark(u2)}), b({UnitMark(u1), UnitMark(u2)});
        c_.units_1 = &a;
        c_.units_2 = &b;
        Use(k.json);
        marker_t& m = make_target_marker(c_);
        EXPECT_EQ(&m, k.on_b ? static_cast<marker_t*>(&b) : &a);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_NEAR(m.begin()[0].position.y, k.y1, 1e-5f);
        EXPECT_NEAR(m.begin()[1].position.y, k.y2, 1e-5f);
        EXPECT_EQ(m.begin()[1].position.x, 4.0f);
    }
    // Without units the fallback is switched off: no mark is visited.
    list_marker empty({}, mark_t::at({1, 1, 1}));
    c_.units_2 = &empty;
    Use(R"({"to": [7]})");
    int visits = 0;
    make_target_marker(c_).for_each([&](mark_t&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

// Kind 9 scatters every mark over its unit's body and drops the share not
// kept (1 - the keep rate, at least one): such a mark, located, lands on the
// ground at 0.01.
TEST_F(EffectCommands, ScatterHidesTheShareNotKept) {
    std::vector<fake_unit> us(4, fake_unit{{0, 0, 0}, {0, 4, 0}});
    struct case_t {
        std::string json;
        size_t hidden;
    };
    const std::vector<case_t> cases = {
        {R"({"to": [9, 0.0, 0, 0, 0.5]})", 2},
        {R"({"to": [9, 0.0, 0, 0, 0.625]})", 2},  // 1.5 to the even neighbour
        {R"({"to": [9, 0.0, 0, 0, 0.875]})", 1},  // 0.5 gives 0, raised to 1
        {R"({"to": [9, 0.0, 0, 0, -1]})", 4},     // limited to the count
        {R"({"to": [9]})", 0},
    };
    for (const case_t& k : cases) {
        SCOPED_TRACE(k.json);
        std::vector<mark_t> marks;
        for (const fake_unit& u : us) marks.push_back(UnitMark(u));
        list_marker a(marks);
        c_.units_1 = &a;
        c_.shuffle = [](std::vector<mark_t*>& m) { std::reverse(m.begin(), m.end()); };
        Use(k.json);
        marker_t& m = make_target_marker(c_);
        for (size_t i = 0; i < 4; ++i) {
            const V p = m.begin()[i].position;
            if (3 - i < k.hidden) {
                EXPECT_EQ(p.y, std::numeric_limits<float>::lowest()) << i;
                // Located, a dropped mark lies on the ground.
                mark_t dropped = m.begin()[i];
                EXPECT_EQ(locate(c_, dropped).y, 0.01f) << i;
            } else {
                EXPECT_GE(p.y, 1.0f) << i;  // 0.25 to 0.75 of the height 4
                EXPECT_LT(p.y, 3.0f) << i;
                EXPECT_NEAR(p.x * p.x + p.z * p.z, 4.0f, 1e-4f) << i;
            }
        }
    }
}

TEST_F(EffectCommands, LocatingMarks) {
    c_.params = nullptr;
    struct case_t {
        float y, expected;
    };
    const float lowest = std::numeric_limits<float>::lowest();
    // Only a mark more than 0.01 below the ground is put on it (at 0.01).
    const std::vector<case_t> cases = {{0.004f, 0.004f}, {-0.005f, -0.005f}, {-0.01f, -0.01f}, {-0.5f, 0.01f},
                                       {-5, 0.01f},       {lowest, 0.01f},     {2, 2}};
    for (const case_t& k : cases) {
        mark_t m = mark_t::at({3, k.y, 4});
        EXPECT_EQ(locate(c_, m).y, k.expected) << k.y;
    }
    mark_t no_height = mark_t::at({3, kNaN, 4});
    self_unit_.anchor = {0, 7, 0};
    EXPECT_EQ(locate(c_, no_height).y, 7.0f);

    // Forward 1 for a source facing the other way: 5 closer along the line.
    self_unit_.anchor = {0, 0, 0};
    self_unit_.reversed = true;
    c_.offset_forward = 1.0f;
    mark_t far = mark_t::at({0, 0, 10});
    ExpectPoint(locate(c_, far), 0, 0, 5);
    // Side 1 facing forward: 5 across the line.
    self_unit_.reversed = false;
    c_.offset_forward = 0.0f;
    c_.offset_side = 1.0f;
    mark_t up = mark_t::at({0, 2, 10});
    ExpectPoint(locate(c_, up), 5, 2, 10);
}

std::vector<std::pair<int32_t, double>>& Calls() {
    static std::vector<std::pair<int32_t, double>> calls;
    return calls;
}
template <int N>
void Record(command_context_t& c) {
    Calls().push_back({N, c.read_time(-1.0)});
}

TEST_F(EffectCommands, RunningAnEntrySkipsNumbersOutsideTheTable) {
    WriteData("btEffect", Tree(R"([[5, 12, {"time": 0.5}, 0, {"time": 9}, 300, 13, -4, 244, {"time": 2}]])"));
    const std::vector<std::pair<int32_t, command_handler>> slots = {{12, Record<12>}, {13, Record<13>}, {244, Record<244>}};
    std::vector<command_handler> saved;
    for (const auto& s : slots) {
        saved.push_back(handler_for(s.first));
        set_handler(s.first, s.second);
    }
    Calls().clear();
    const command_entry* e = find_entry(5);
    ASSERT_NE(e, nullptr);
    list_marker a({}), b({});
    run_commands(*e, self_, {0, 0, 1}, {}, a, b);
    for (size_t i = 0; i < slots.size(); ++i) set_handler(slots[i].first, saved[i]);
    EXPECT_EQ(Calls(), (std::vector<std::pair<int32_t, double>>{{12, 0.5}, {13, -1.0}, {244, 2.0}}));
    EXPECT_EQ(handler_for(0), nullptr);
    EXPECT_EQ(handler_for(245), nullptr);
}

}  // namespace
