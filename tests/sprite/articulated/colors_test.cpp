// Part colours (VCOL) and corner offsets (VERT): reading, interpolation and
// the vertex colours under the player's colour and alpha.
#include <cmath>

#include "sprite/articulated/part_colors.h"
#include "tests/sprite/articulated/articulated_fixture.h"

namespace {

using namespace articulated;
using namespace articulatedtest;

// The eight hex digits run alpha, red, green, blue.
std::string Corner(const char* name, const char* rgba) {
    return std::string("<") + name + "><rgba>" + rgba + "</rgba><rate>1</rate></" + name + ">";
}
std::string Vertexwise(const char* lt, const char* rt, const char* lb, const char* rb) {
    return "<target>vertex</target><blendType>mix</blendType>" + Corner("LT", lt) + Corner("RT", rt) +
           Corner("LB", lb) + Corner("RB", rb);
}
// The rate of 0.5 does not enter the diffuse values expected below; they follow from the rgba
// digits alone.
std::string Whole(const char* rgba) {
    return std::string("<target>whole</target><blendType>mul</blendType><color><rgba>") + rgba +
           "</rgba><rate>0.5</rate></color>";
}

TEST(PartColors, ColourValuesAndBlending) {
    float rgba[4] = {9, 9, 9, 9};
    // The text is ordered alpha first but the array is red, green, blue, alpha: ff goes to
    // rgba[3], 80 (128) to rgba[0], 40 (64) to rgba[1] and 20 (32) to rgba[2]. The factor is
    // 1/255.
    ReadColorValue(dynamic_value("ff804020"), rgba);
    EXPECT_FLOAT_EQ(rgba[0], 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[1], 64 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[2], 32 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[3], 255 * 0.003921569f);
    // As an int32_t this value is negative, so alpha must come from the bits: the top byte 0x80
    // gives 128.
    ReadColorValue(dynamic_value(int32_t(0x80FF0000)), rgba);
    EXPECT_FLOAT_EQ(rgba[0], 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(rgba[3], 128 * 0.003921569f);
    ReadColorValue(dynamic_value("80000000"), rgba);  // digits only: still hexadecimal
    EXPECT_FLOAT_EQ(rgba[3], 128 * 0.003921569f);
    EXPECT_EQ(rgba[0], 0.0f);
    ReadColorValue(dynamic_value(1.5f), rgba);  // no colour: unchanged
    EXPECT_EQ(rgba[0], 0.0f);

    // The colour is multiplied by the player's colour, and alpha also by the last argument: 0.5 x
    // 128/255 = 0.25098 for red, and 1 x 1 x 0.5 for alpha.
    ColorF c = BlendVertexColor(ColorF{0.5f, 0.5f, 0.5f, 1}, 0xFF808080u, 0.5f);
    EXPECT_NEAR(c.r, 0.2509804f, 1e-6);
    EXPECT_NEAR(c.b, 0.2509804f, 1e-6);
    EXPECT_NEAR(c.a, 0.5f, 1e-6);
    c = BlendVertexColor(ColorF{1, 1, 1, 1}, 0x40804020u, 1);  // white takes the player colour
    EXPECT_EQ(PackColor(c), 0x40804020u);
    // Packing rounds to nearest: 0.25 x 255 + 0.5 = 64.25 gives 0x40, and alpha 127.5 + 0.5 gives
    // 0x80.
    c = BlendVertexColor(ColorF{0.25f, 1, 1, 1}, 0xFFFFFFFFu, 0.5f);  // white player: the colour
    EXPECT_EQ(PackColor(c), 0x8040FFFFu);
    // NaN needs its own answer, because converting it to an integer is undefined in C++. Values
    // outside 0 to 1 are clamped.
    EXPECT_EQ(QuantizeChannel(std::nanf("")), 0u);
    EXPECT_EQ(QuantizeChannel(-1), 0u);
    EXPECT_EQ(QuantizeChannel(2), 255u);
}

TEST(PartColors, ColourBlendRecordsAndCornerOffsets) {
    // The rate is text here, as it would be in XML, and must still be read as a number.
    dynamic_value::object_t color{{"rgba", dynamic_value("ff00ff00")}, {"rate", dynamic_value("0.25")}};
    dynamic_value v(dynamic_value::object_t{{"target", dynamic_value("whole")},
                                            {"blendType", dynamic_value("sub")},
                                            {"color", dynamic_value(color)}});
    // "whole" reads as target 0 and "sub" as blend type 3; the single colour lands in entry 0.
    ColorBlendValue b = ReadColorBlendValue(v);
    EXPECT_EQ(b.target, 0);
    EXPECT_EQ(b.blendType, 3);
    EXPECT_FLOAT_EQ(b.colors[0].g, 255 * 0.003921569f);
    EXPECT_EQ(b.colors[0].r, 0.0f);
    EXPECT_FLOAT_EQ(b.colors[0].rate, 0.25f);
    // Not an object: target 0, no blend type, opaque white.
    b = ReadColorBlendValue(dynamic_value("x"));
    EXPECT_EQ(b.target, 0);
    EXPECT_EQ(b.blendType, 0);
    EXPECT_EQ(b.colors[0].r, 1.0f);
    EXPECT_EQ(b.colors[3].rate, 1.0f);

    // A corner may be a string of two numbers or an array. The file's y axis points up and the
    // screen's down, so y changes sign: "3 4" becomes (3, -4). Corners left out stay at zero.
    dynamic_value vert(dynamic_value::object_t{
        {"LT", dynamic_value("3 4")},
        {"RB", dynamic_value(dynamic_value::array_t{dynamic_value(1.0f), dynamic_value(2.0f)})}});
    auto o = ReadVertexOffsets(vert);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->xy[kCornerLT][0], 3.0f);
    EXPECT_EQ(o->xy[kCornerLT][1], -4.0f);
    EXPECT_EQ(o->xy[kCornerRB][1], -2.0f);
    EXPECT_EQ(o->xy[kCornerRT][0], 0.0f);
    // An object with RT alone yields no offsets, although LT and RB without the other two did
    // above.
    EXPECT_FALSE(ReadVertexOffsets(dynamic_value(dynamic_value::object_t{{"RT", dynamic_value("1 1")}})));
}

// TEST_F takes its suite name from the fixture class, so this empty class gives these tests a
// suite of their own.
class PartColorTest : public ArticulatedTest {};

TEST_F(PartColorTest, VertexColoursFromTracksAndThePlayer) {
    // "spread" and "collapse" run between the same kinds of value in opposite directions. The
    // corners of "collapse" are blue, green, red and black, whose channel maxima make white;
    // halfway from black that is 0x80 in each channel, at all four corners.
    WriteProject(
        {{"plain"}, {"faded"}, {"digits"}, {"spread"}, {"collapse"}},
        {{"a",
          30,
          30,
          {{"plain", Shown("c")},
           {"faded", Shown("c", {At0("ALPH", "0.5")})},
           {"digits", Shown("c", {At0("VCOL", Whole("80000000"))})},
           {"spread",
            Shown("c", {{"VCOL", {{0, Vertexwise("FF0000FF", "FF00FF00", "FFFF0000", "FF000000")}, {10, Whole("FFFFFFFF")}}}})},
           {"collapse",
            Shown("c", {{"VCOL", {{0, Whole("FF000000")}, {10, Vertexwise("FF0000FF", "FF00FF00", "FFFF0000", "FF000000")}}}})}}}});
    auto p = Make();
    // 5.5 / 30 seconds lies in the middle of frame 5, away from rounding at its edges. Values are
    // taken at the whole frame, so the keys at 0 and 10 mix at exactly 0.5, not 0.55.
    ASSERT_TRUE(p->SetAnimation(p->FindAnimation("a"), true, 5.5 / 30));
    p->Refresh(nullptr);
    EXPECT_EQ(Vertex(*p, "plain", 0).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(Vertex(*p, "faded", 3).diffuse, 0x80FFFFFFu);
    EXPECT_EQ(Vertex(*p, "digits", 0).diffuse, 0x80000000u);  // read as written, not as a number
    // Vertex colours toward a whole colour: the whole colour goes to every corner.
    EXPECT_EQ(Vertex(*p, "spread", 0).diffuse, 0xFF8080FFu);
    // RT goes from green to white: red and blue reach 0x80 while green stays at 0xFF.
    EXPECT_EQ(Vertex(*p, "spread", 1).diffuse, 0xFF80FF80u);
    EXPECT_EQ(Vertex(*p, "spread", 2).diffuse, 0xFFFF8080u);
    EXPECT_EQ(Vertex(*p, "spread", 3).diffuse, 0xFF808080u);
    // A whole colour toward vertex colours: they collapse to their channel maxima.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Vertex(*p, "collapse", k).diffuse, 0xFF808080u) << k;

    // The player's colour and alpha recompute the drawn parts at once.
    EXPECT_TRUE(p->SetColor(0x80FF0000u));
    // Setting the same colour again reports no change.
    EXPECT_FALSE(p->SetColor(0x80FF0000u));
    EXPECT_EQ(Vertex(*p, "plain", 0).diffuse, 0x80FF0000u);
    // The two alphas multiply: 128 x 128 / 255 + 0.5 = 64.75, cut to 0x40. Black stays black under
    // a red player.
    EXPECT_EQ(Vertex(*p, "digits", 0).diffuse, 0x40000000u);
    // The player's alpha multiplies the alpha in its colour and does not replace it.
    EXPECT_TRUE(p->SetAlpha(0.5f));
    EXPECT_EQ(Vertex(*p, "plain", 0).diffuse, 0x40FF0000u);  // 128 x 0.5 + 0.5
    EXPECT_EQ(Vertex(*p, "faded", 0).diffuse, 0x20FF0000u);  // 128 x 0.25 + 0.5
}

TEST_F(PartColorTest, CornerOffsetsAddACentreVertex) {
    const std::string offsets = "<LT>3 4</LT><RT>0 0</RT><LB>0 0</LB><RB>0 0</RB>";
    const std::string zeros = "<LT>0 0</LT><RT>0 0</RT><LB>0 0</LB><RB>0 0</RB>";
    WriteProject({{"moved"}, {"still"}, {"gradient"}},
                 {{"a",
                   30,
                   30,
                   {{"moved", Shown("c", {At0("VERT", offsets)})},
                    {"still", Shown("c", {At0("VERT", zeros)})},
                    {"gradient", Shown("c", {At0("VERT", offsets),
                                             At0("VCOL", Vertexwise("FFFF0000", "FF000000", "FF000000", "FF000000"))})}}}});
    auto p = Started();
    ASSERT_NE(p, nullptr);
    const PartSlot* moved = Slot(*p, "moved");
    // Vertex 4 is read below, so the test stops here if there is no centre.
    ASSERT_TRUE(moved->hasCentre);
    EXPECT_NEAR(moved->vertices[0].x, -5 + 3, 1e-4);
    EXPECT_NEAR(moved->vertices[0].y, -5 - 4, 1e-4);
    // The moved corner counts in the mean: 3 / 4 = 0.75 across and -4 / 4 = -1 down.
    EXPECT_NEAR(moved->vertices[4].x, (-2 + 5 - 5 + 5) / 4.0f, 1e-4);  // the corners' mean
    EXPECT_NEAR(moved->vertices[4].y, (-9 - 5 + 5 + 5) / 4.0f, 1e-4);
    EXPECT_FALSE(Slot(*p, "still")->hasCentre);  // all zero: no offsets
    // The centre colour is the mean of the corners' colours.
    EXPECT_EQ(Slot(*p, "gradient")->vertices[4].diffuse, 0xFF400000u);
}

}  // namespace
