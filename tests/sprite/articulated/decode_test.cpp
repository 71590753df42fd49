// Decoding of part states: values between keys per interpolation, parent
// inheritance, hiding, cells and texture coordinates, and the drawing order.
#include <cmath>

#include "tests/sprite/articulated/articulated_fixture.h"

namespace {

using articulated::CArticulated;
using namespace articulatedtest;

// Adds a way to stop a player at a chosen frame, so that tests can compare the vertices with
// values worked out by hand.
class DecodeTest : public ArticulatedTest {
protected:
    // The player showing `animation` at frame f (fps 30).
    CArticulated::Ptr AtFrame(const char* animation, int f) {
        // A null player is handed back for the caller to check. The checks below are EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        auto p = Make();
        if (!p) return p;
        // Aims at the middle of the frame, so rounding in the division cannot land on the frame
        // before: f = 5 gives 5.5 / 30 seconds. Animations used with this helper must run at 30
        // fps.
        EXPECT_TRUE(p->SetAnimation(p->FindAnimation(animation), false, (f + 0.5) / 30.0));
        EXPECT_EQ(p->frame(), f);
        p->SetPosition(0, 0, 0.5f);
        p->Refresh(nullptr);
        return p;
    }
};

TEST_F(DecodeTest, NumbersBetweenKeysFollowTheLeftKeysInterpolation) {
    std::vector<AnimDef> anims;
    // Halfway between 0 and 100, acceleration gives 25 (0.5 squared) and deceleration 75 (1 minus
    // 0.5 squared). "none" holds 0 until frame 10, and past the last key the value stays at 100.
    for (const char* ip : {"linear", "none", "acceleration", "deceleration"})
        anims.push_back({ip, 30, 30, {{"root", Shown("c", {{"POSX", {{0, "0", ip}, {10, "100", ip}}}})}}});
    // One frame of the five between the keys has passed at frame 6: 7 + (9 - 7) x 1/5 = 7.4.
    anims.push_back({"late", 30, 30, {{"root", Shown("c", {{"POSX", {{5, "7"}, {10, "9"}}}})}}});
    WriteProject({{"root"}}, anims);
    struct Case {
        const char* anim;
        int frame;
        float x;
    } cases[] = {
        {"linear", 5, 50},       {"linear", 10, 100},     {"linear", 20, 100}, {"none", 0, 0},
        {"none", 9, 0},          {"none", 10, 100},       {"acceleration", 5, 25}, {"deceleration", 5, 75},
        {"late", 0, 7},  // before the first key: its value, uninterpolated
        {"late", 6, 7.4f},
    };
    for (const Case& c : cases) {
        auto p = AtFrame(c.anim, c.frame);
        ASSERT_NE(p, nullptr);
        // Vertex 0 is the left corner of a cell 10 wide, so it lies 5 left of the part's position.
        EXPECT_NEAR(Vertex(*p, "root", 0).x, c.x - 5, 1e-4) << c.anim << " " << c.frame;
    }
}

TEST_F(DecodeTest, AnglesPositionsFlipsAndSizes) {
    WriteProject({{"root"}},
                 {{"rot", 30, 30, {{"root", Shown("c", {At0("ROTZ", "90")})}}},
                  {"up", 30, 30, {{"root", Shown("c", {At0("POSY", "10")})}}},
                  {"flip", 30, 30, {{"root", Shown("c", {At0("FLPH", "1"), At0("POSX", "100")})}}},
                  {"size", 30, 30, {{"root", Shown("c", {At0("SIZX", "20")})}}},
                  {"scale", 30, 30, {{"root", Shown("c", {At0("SCLX", "2"), At0("SCLY", "3")})}}}});
    // ROTZ is in degrees with y up, so 90 becomes a negative roll on the screen, where y points
    // down.
    auto p = AtFrame("rot", 0);
    // A roll of -pi/2: RB (5, 5) turns to (5, -5).
    EXPECT_NEAR(Vertex(*p, "root", 3).x, 5, 1e-4);
    // With sine -1 and cosine 0, the new y is 5 x -1 + 5 x 0 = -5.
    EXPECT_NEAR(Vertex(*p, "root", 3).y, -5, 1e-4);
    p = AtFrame("up", 0);
    // POSY is negated as well: -5 - 10 = -15.
    EXPECT_NEAR(Vertex(*p, "root", 0).y, -15, 1e-4);  // 10 units up
    p = AtFrame("flip", 0);
    // The flip mirrors the corner offsets but not the position: LT lies at 100 + 5 and RT at 100 -
    // 5.
    EXPECT_NEAR(Vertex(*p, "root", 0).x, 105, 1e-4);  // mirrored about the pivot
    EXPECT_NEAR(Vertex(*p, "root", 1).x, 95, 1e-4);
    p = AtFrame("size", 0);
    EXPECT_NEAR(Vertex(*p, "root", 0).x, -10, 1e-4);  // width 20, height still the cell's
    EXPECT_NEAR(Vertex(*p, "root", 3).y, 5, 1e-4);
    p = AtFrame("scale", 0);
    // Scaling works on the offsets from the pivot: RB (5, 5) becomes (10, 15).
    EXPECT_NEAR(Vertex(*p, "root", 3).x, 10, 1e-4);
    EXPECT_NEAR(Vertex(*p, "root", 3).y, 15, 1e-4);
}

TEST_F(DecodeTest, ChildrenInheritPlacementAlphaAndByRateHiding) {
    // Keep this spelling of the tag: "child" is hidden with its parent below only if the reader
    // finds the rate under it.
    const std::string hide_rate = "<ineheritRates><HIDE>1</HIDE></ineheritRates>";
    // "child", "free" and "bare" all hang under part 0. "child" and "free" differ only in the HIDE
    // rate, and "bare" is built without Shown so that it has no HIDE track.
    WriteProject({{"root"}, {"child", 0, "normal", "mix", hide_rate}, {"free", 0}, {"bare", 0}},
                 {{"shown",
                   30,
                   30,
                   {{"root", Shown("c", {At0("POSX", "10"), At0("ALPH", "0.5")})},
                    {"child", Shown("c", {At0("POSX", "3"), At0("ALPH", "0.5")})},
                    {"free", Shown("c")},
                    {"bare", {{"CELL", {{0, "<name>c</name>", "none"}}}}}}},
                  {"hidden",
                   30,
                   30,
                   {{"root", Shown("c", {{"HIDE", {{0, "1", "none"}}}})},
                    {"child", Shown("c")},
                    {"free", Shown("c")}}}});
    auto p = AtFrame("shown", 0);
    // Positions add up, 10 + 3 = 13, and the corner lies 5 to the left. The alphas multiply: 0.5 x
    // 0.5 = 0.25.
    EXPECT_NEAR(Vertex(*p, "child", 0).x, 13 - 5, 1e-4);
    EXPECT_FLOAT_EQ(Slot(*p, "child")->alpha, 0.25f);
    EXPECT_FALSE(Drawn(*p, "bare"));  // no HIDE track: never drawn
    EXPECT_TRUE(Drawn(*p, "child"));

    p = AtFrame("hidden", 0);
    EXPECT_FALSE(Drawn(*p, "root"));
    EXPECT_FALSE(Drawn(*p, "child"));  // HIDE false, but the parent's at rate 1
    EXPECT_TRUE(Drawn(*p, "free"));    // rate 0: its own
}

TEST_F(DecodeTest, CellsSwitchByNameAndGiveTextureCoordinates) {
    // "r" covers the same rectangle as "c2" but is marked rotated, so only the assignment of
    // texture corners differs.
    WriteProject({{"root"}, {"turned"}},
                 {{"cells",
                   30,
                   30,
                   {{"root", {{"CELL", {{0, "<name>c</name>", "none"}, {10, "<name>c2</name>", "none"}}},
                              {"HIDE", {{0, "0", "none"}}}}},
                    {"turned", Shown("r")}}}},
                 {{"c", 0, 0, 10, 10}, {"c2", 16, 32, 8, 16}, {"r", 16, 32, 8, 16, 0, 0, true}});
    auto p = AtFrame("cells", 12);
    // This reference leads into the current player, so it must not be used after p is assigned
    // again below.
    const auto& lt = Vertex(*p, "root", 0);
    EXPECT_NEAR(lt.x, -4, 1e-4);  // the 8 x 16 cell
    EXPECT_NEAR(lt.y, -8, 1e-4);
    // Texture coordinates are pixels over 64: the left edge is 16 / 64 = 0.25, the top 32 / 64 =
    // 0.5, the right 24 / 64 = 0.375 and the bottom 48 / 64 = 0.75.
    EXPECT_FLOAT_EQ(lt.u, 0.25f);
    EXPECT_FLOAT_EQ(lt.v, 0.5f);
    EXPECT_FLOAT_EQ(Vertex(*p, "root", 3).u, 0.375f);
    EXPECT_FLOAT_EQ(Vertex(*p, "root", 3).v, 0.75f);
    // A rotated cell: LT takes (left, bottom), RT (left, top).
    EXPECT_FLOAT_EQ(Vertex(*p, "turned", 0).u, 0.25f);
    EXPECT_FLOAT_EQ(Vertex(*p, "turned", 0).v, 0.75f);
    EXPECT_FLOAT_EQ(Vertex(*p, "turned", 1).v, 0.5f);
    // LB takes (right, bottom), which completes the quarter turn.
    EXPECT_FLOAT_EQ(Vertex(*p, "turned", 2).u, 0.375f);
    // Cell names do not blend: until the key at frame 10 the part keeps the 10 x 10 cell.
    p = AtFrame("cells", 3);
    EXPECT_NEAR(Vertex(*p, "root", 0).x, -5, 1e-4);
}

TEST_F(DecodeTest, DrawingOrderByPriorityOrDepthAndStableForEqualKeys) {
    std::vector<PartDef> parts = {{"a"}, {"b"}, {"c"}};
    // Parts are drawn in ascending priority, so a higher one lands on top. "a" and "c" tie at 2
    // and keep their slot order, giving b, a, c.
    AnimDef prio{"prio", 30, 30, {{"a", Shown("c", {At0("PRIO", "2")})}, {"b", Shown("c", {At0("PRIO", "1")})},
                                   {"c", Shown("c", {At0("PRIO", "2")})}}};
    // The sort mode "z" orders by POSZ instead, smaller first. "c" has no tracks here, which
    // leaves two parts to draw.
    AnimDef depth{"z", 30, 30, {{"a", Shown("c", {At0("POSZ", "0.3")})}, {"b", Shown("c", {At0("POSZ", "0.1")})}},
                  "z"};
    AnimDef many{"many", 30, 30};
    for (int i = 0; i < 40; ++i) {
        parts.push_back({"p" + std::to_string(i)});
        // Priorities alternate between 0 and 1, so two groups of twenty equal keys arise, and a
        // sort that is not stable could shuffle them.
        many.parts.push_back({"p" + std::to_string(i), Shown("c", {At0("PRIO", std::to_string(i % 2))})});
    }
    WriteProject(parts, {prio, depth, many});
    auto p = AtFrame("prio", 0);
    ASSERT_EQ(p->draw_list().size(), 3u);
    EXPECT_EQ(p->slots()[size_t(p->draw_list()[0])].part->name, "b");
    EXPECT_EQ(p->slots()[size_t(p->draw_list()[1])].part->name, "a");
    EXPECT_EQ(p->slots()[size_t(p->draw_list()[2])].part->name, "c");

    p = AtFrame("z", 0);
    ASSERT_EQ(p->draw_list().size(), 2u);
    EXPECT_EQ(p->slots()[size_t(p->draw_list()[0])].part->name, "b");

    // More than 32 parts of equal priorities keep their slot order.
    p = AtFrame("many", 0);
    ASSERT_EQ(p->draw_list().size(), 40u);
    for (size_t k = 0; k < 20; ++k) {
        // Even parts come first and odd ones after, each group in ascending order: entry 3 is p6
        // and entry 23 is p7.
        EXPECT_EQ(p->slots()[size_t(p->draw_list()[k])].part->name, "p" + std::to_string(2 * k));
        EXPECT_EQ(p->slots()[size_t(p->draw_list()[20 + k])].part->name, "p" + std::to_string(2 * k + 1));
    }
}

TEST_F(DecodeTest, ParentsPrecedeChildrenAndCyclesGetNoSlots) {
    // "kid" is listed before its parent; "x" and "y" name each other.
    WriteProject({{"root"}, {"kid", 0}, {"x", 3}, {"y", 2}},
                 {{"a", 30, 30, {{"kid", Shown("c")}, {"x", Shown("c")}, {"root", Shown("c")}, {"y", Shown("c")}}}});
    auto p = AtFrame("a", 0);
    // Following the parents of "x" and "y" never reaches a root, so only "root" and "kid" get
    // slots, though all four have tracks.
    ASSERT_EQ(p->slots().size(), 2u);
    EXPECT_EQ(p->slots()[0].part->name, "root");
    EXPECT_EQ(p->slots()[1].part->name, "kid");
    // "root" is both part 0 and slot 0, so this value is the same in either numbering.
    EXPECT_EQ(p->slots()[1].parent, 0);
}

}  // namespace
