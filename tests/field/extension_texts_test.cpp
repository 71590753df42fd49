// Mesh and field extension texts: every keyword's field, the exact error
// line of each wrong argument, and the defaults of the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "field/extension_texts.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/text.h"
#include "tests/field/field_angles.h"
#include "tests/support/fake_platform.h"

namespace {

using fieldtest::kDeg;

// Runs the mesh and field text parsers on short strings and checks the filled records, the error
// lines and the file lookup. MeshText and FieldText parse in their constructors and collect what
// the parser sends to Output, so a test builds one object and then reads ok, errors and the
// entries or info. Parsing happens in the constructor body because only there are the members
// built and the overridden Output in effect. Most checks are tables of a text and its expected
// outcome, and the last two tests read their texts through the fake file system.
class MeshText : public CXFileExtend {
public:
    explicit MeshText(const std::string& text) { ok = ParseText(text.data(), text.size()); }
    void Output(const char* text) override { errors.push_back(text); }
    bool ok = false;
    std::vector<std::string> errors;
};

// The base is handed the address of info before info is constructed, so its constructor may keep
// the pointer but must not use the record. By the time the body calls ParseText, info holds its
// defaults and errors is ready to take lines.
class FieldText : public CFieldExtend {
public:
    explicit FieldText(const std::string& text) : CFieldExtend(&info) { ok = ParseText(text.data(), text.size()); }
    void Output(const char* text) override { errors.push_back(text); }
    SFieldMapInfo info;
    bool ok = false;
    std::vector<std::string> errors;
};

// The error line of a text held in memory: "<reader>: error: file(*): line(n): <message><token>".
std::string ErrorLine(const char* reader, int line, const char* utf8_message, const std::string& token) {
    return std::string(reader) + ": error: file(*): line(" + std::to_string(line) +
           "): " + win::text::Utf8ToCp932(utf8_message) + token;
}

// Keywords such as "@texture" and argument words such as "none" share one table, and the tests pin
// some positions. A word inserted in the middle shifts the indexes of all that follow it.
TEST(ExtensionTextTest, KeywordTableHas79WordsInOrder) {
    EXPECT_STREQ(FieldKeyword(0), "@texture");
    EXPECT_STREQ(FieldKeyword(3), "none");
    EXPECT_STREQ(FieldKeyword(17), "add0");
    EXPECT_STREQ(FieldKeyword(30), "@poket");
    EXPECT_STREQ(FieldKeyword(50), "@light_disable");
    EXPECT_STREQ(FieldKeyword(58), "landscape");
    EXPECT_STREQ(FieldKeyword(78), "@glare");
    EXPECT_EQ(FieldKeyword(79), nullptr);
    EXPECT_EQ(FindFieldKeyword("@BLEND"), 2);
    EXPECT_EQ(FindFieldKeyword("Copy"), 4);
    EXPECT_EQ(FindFieldKeyword("@nothing"), -1);
    // The round trip also rules out duplicates: if a word occurred twice, even in different case,
    // the search could not return both indexes.
    for (int i = 0; i < kFieldKeywordCount; ++i) EXPECT_EQ(FindFieldKeyword(FieldKeyword(i)), i) << FieldKeyword(i);
}

TEST(ExtensionTextTest, MessagesConvertExactlyToCp932) {
    // The second message has a full-width hyphen where the layer message has the long-vowel mark.
    // It must stay the same here and in the error table below, since error lines are compared byte
    // for byte.
    for (const char* m : {"名前の指定がありません。", "マルチレイヤ－の指定が間違ってます。",
                          "Ｚバッファチェックの指定が間違ってます。"}) {
        // Starting from false means that the converter has to report an exact result itself for
        // the check to pass.
        bool exact = false;
        win::text::Utf8ToCp932(m, &exact);
        EXPECT_TRUE(exact) << m;
    }
}

TEST(ExtensionTextTest, DefaultsOfTheRecords) {
    SXFileMaterial m(1);
    EXPECT_EQ(m.materialFlags, uint32_t(MF_OPAQUE | MF_CASTER | MF_RECEIVER));
    EXPECT_EQ(m.blendMode, kBlendCopy);
    EXPECT_EQ(m.drawOrder, 0);
    // An unset mode has its own value, so it can be told apart from an explicit "false", which is
    // stored as 0.
    EXPECT_EQ(m.zEnable, kFieldModeUnset);
    SFieldMapInfo info;
    for (int e : info.lightEnable) EXPECT_EQ(e, 0);
    EXPECT_EQ(info.lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(info.lights[0].Diffuse.r, 0.7f);
    EXPECT_FLOAT_EQ(info.lights[0].Direction.z, 1.0f);
    // Angles are kept in radians: the default pitch is 20 degrees and the largest yaw is a full
    // turn.
    EXPECT_FLOAT_EQ(info.camera.pitch, 0.34906584f);
    EXPECT_FLOAT_EQ(info.cameraMax.yaw, 6.2831855f);
    EXPECT_FLOAT_EQ(info.aspect, 1024.0f / 576.0f);
    info.bgImage = "sky";
    info.lights[7].Range = 5;
    // The copy must carry the string and the whole light array, hence the check on a light with a
    // high index.
    SFieldMapInfo copy = info;
    EXPECT_EQ(copy.bgImage, "sky");
    EXPECT_EQ(copy.lights[7].Range, 5);
}

// The check receives the single entry that the text produced. It is a std::function so that
// lambdas testing different fields fit in one table.
struct MaterialCase {
    const char* text;  // after "@texture t.png "
    std::function<bool(const SXFileMaterial&)> check;
};

TEST(ExtensionTextTest, MaterialKeywordsFillTheEntry) {
    // Some rows show how values are adjusted. "@layer 1.5" is cut to 1, "@zbias" is held between 0
    // and 16 so that 20 becomes 16 and -1 becomes 0, and an alpha of 51 is stored as 51 / 255 =
    // 0.2. "@poket", "@clip" and "@trans" replace the default MF_OPAQUE instead of adding to it.
    const MaterialCase cases[] = {
        {"@blend alpha", [](auto& e) { return e.blendMode == kBlendAlpha; }},
        {"@BLEND Add0", [](auto& e) { return e.blendMode == kBlendAdd0; }},
        {"@blend copya", [](auto& e) { return e.blendMode == kBlendCopyA; }},
        {"@layer 15", [](auto& e) { return e.drawOrder == 15; }},
        {"@layer 1.5", [](auto& e) { return e.drawOrder == 1; }},
        {"@zenable usew", [](auto& e) { return e.zEnable == 2; }},
        {"@zwrite only", [](auto& e) { return e.zWrite == 2; }},
        {"@zwrite false", [](auto& e) { return e.zWrite == 0; }},
        {"@cull none", [](auto& e) { return e.cullMode == 1; }},
        {"@cull ccw_cw", [](auto& e) { return e.cullMode == 13; }},
        {"@poket", [](auto& e) { return e.materialFlags == (MF_POKET | MF_CASTER | MF_RECEIVER); }},
        {"@clip", [](auto& e) { return (e.materialFlags & (MF_OPAQUE | MF_CLIP)) == MF_CLIP; }},
        {"@trans", [](auto& e) { return (e.materialFlags & (MF_OPAQUE | MF_TRANS)) == MF_TRANS && e.transParam == 4; }},
        {"@trans 2 51 2",
         [](auto& e) { return e.transParam == 2 && std::fabs(e.transMinAlpha - 0.2f) < 1e-6f && e.transKind == 2; }},
        {"@water", [](auto& e) {
             // Without arguments both waves get defaults and MF_UNDER is set. An explicit 0 for
             // the second wave, as in the next row, leaves MF_UNDER off.
             return (e.materialFlags & (MF_WATER | MF_UNDER)) == (MF_WATER | MF_UNDER) && e.waterWave == 0.06f &&
                    e.underWave == 0.02f;
         }},
        {"@water 0.1 0", [](auto& e) { return !(e.materialFlags & MF_UNDER) && e.waterWave == 0.1f && e.underWave == 0; }},
        {"@reflect", [](auto& e) { return (e.materialFlags & MF_REFLECT) != 0; }},
        {"@reflect_caster 1", [](auto& e) { return (e.materialFlags & MF_REFLECT_ONLY) != 0; }},
        {"@reflect_caster 0", [](auto& e) { return (e.materialFlags & MF_NO_REFLECT) != 0; }},
        {"@bump b.png 128", [](auto& e) { return e.bumpTexture == "b.png" && e.bumpValue == 128 && (e.materialFlags & MF_BUMP); }},
        {"@bumpmap \"my b.png\"", [](auto& e) { return e.bumpTexture == "my b.png" && e.bumpValue == 255; }},
        {"@cubemap c.dds", [](auto& e) { return e.cubeMapName == "c.dds" && (e.materialFlags & MF_CUBEMAP); }},
        {"@normalmap n.png 0.5", [](auto& e) { return e.normalMapName == "n.png" && e.heightScale == 0.5f; }},
        {"@multi m.png 2 3", [](auto& e) {
             // The scales 2 and 3 differ so that swapped U and V would show. Further down,
             // "@scroll 1 @layer 3" shows that optional numbers end at the next keyword: the
             // scroll speed stays 0 and the layer is still read.
             return e.multiTexture == "m.png" && e.multiScaleU == 2 && e.multiScaleV == 3 && (e.materialFlags & MF_MULTI);
         }},
        {"@scroll 2 0.5 -1 4",
         [](auto& e) { return e.scrollStages == 2 && e.scrollU == 0.5f && e.scrollV == -1 && e.scrollPeriod == 4; }},
        {"@scroll 1 @layer 3", [](auto& e) { return e.scrollStages == 1 && e.scrollU == 0 && e.drawOrder == 3; }},
        {"@anime 4 2", [](auto& e) { return e.animeFrames.size() == 4 && e.animeCycle == 2; }},
        {"@caster 0", [](auto& e) { return !(e.materialFlags & MF_CASTER); }},
        {"@receiver 0", [](auto& e) { return !(e.materialFlags & MF_RECEIVER); }},
        {"@zbias 20", [](auto& e) { return e.zBias == 16; }},
        {"@zbias -1", [](auto& e) { return e.zBias == 0; }},
        {"@trace 1 0 1", [](auto& e) {
             // Masking with all three flags also proves that Y is off, which testing X and Z alone
             // would not.
             return (e.materialFlags & (MF_TRACE_X | MF_TRACE_Y | MF_TRACE_Z)) == (MF_TRACE_X | MF_TRACE_Z);
         }},
        {"@effect_only @normal_light @fog_disable @light_disable", [](auto& e) {
             // Four keywords without arguments follow each other on one line, so none of them may
             // swallow the next. Other flags, such as the default caster and receiver, are allowed
             // to be set as well.
             uint32_t want = MF_EFFECT_ONLY | MF_NORMAL_LIGHT | MF_FOG_DISABLE | MF_LIGHT_DISABLE;
             return (e.materialFlags & want) == want;
         }},
    };
    for (const auto& c : cases) {
        // The prefix opens a block, because a material keyword before any "@texture" or
        // "@material" is an error. It also fixes the name and kind checked below.
        MeshText t(std::string("@texture t.png ") + c.text);
        EXPECT_TRUE(t.ok) << c.text << (t.errors.empty() ? "" : t.errors[0]);
        // This has to be an ASSERT, since the lines after it index entries[0].
        ASSERT_EQ(t.entries.size(), 1u) << c.text;
        EXPECT_EQ(t.entries[0].materialKind, 1);
        EXPECT_EQ(t.entries[0].materialName, "t.png");
        EXPECT_TRUE(c.check(t.entries[0])) << c.text;
    }
}

TEST(ExtensionTextTest, BlocksAreKeptInTextOrder) {
    // A keyword applies to the block opened last, whether it stands on the same line or a later
    // one: "@layer 2" goes to Glass and leaves a.png alone. The comment line is skipped, keywords
    // match in any case, and quotes let a name contain a space. Kind 1 comes from "@texture" and
    // kind 2 from "@material".
    MeshText t("// mesh\n@texture a.png @blend add\n@material Glass\n@layer 2\n@TEXTURE \"b c.png\"");
    EXPECT_TRUE(t.ok);
    ASSERT_EQ(t.entries.size(), 3u);
    EXPECT_EQ(t.entries[0].blendMode, kBlendAdd);
    EXPECT_EQ(t.entries[1].materialKind, 2);
    EXPECT_EQ(t.entries[1].materialName, "Glass");
    EXPECT_EQ(t.entries[1].drawOrder, 2);
    EXPECT_EQ(t.entries[2].materialName, "b c.png");
}

// When the text ends before a required argument, the token is the word "null". A missing block
// name is the exception and adds no token, even if another keyword stands in its place.
struct ErrorCase {
    const char* text;
    const char* message;  // UTF-8, before the token
    const char* token;
    int line;
};

TEST(ExtensionTextTest, MeshTextErrorsNameTheKeywordAndToken) {
    const ErrorCase cases[] = {
        {"@texture", "名前の指定がありません。", "", 1},
        {"@texture @blend", "名前の指定がありません。", "", 1},
        {"@blend copy", "拡張データの記述が間違ってます。", "@blend", 1},
        {"@texture a\n@camera 1 2 3 4 5 6", "拡張データの記述が間違ってます。", "@camera", 2},
        {"@texture a copy", "拡張データの記述が間違ってます。", "copy", 1},
        {"@texture a @blend wrong", "ブレンドの指定が間違ってます。", "wrong", 1},
        {"@texture a\n@blend\n", "ブレンドの指定が間違ってます。", "null", 2},
        {"@texture a @blend usew", "ブレンドの指定が間違ってます。", "usew", 1},
        {"@texture a @layer 16", "レイヤーの指定が間違ってます。", "16", 1},
        {"@texture a @layer x", "レイヤーの指定が間違ってます。", "x", 1},
        {"@texture a @zenable only", "Ｚバッファチェックの指定が間違ってます。", "only", 1},
        {"@texture a @zwrite usew", "Ｚバッファ書き込みの指定が間違ってます。", "usew", 1},
        {"@texture a @cull copy", "カリングの指定が間違ってます。", "copy", 1},
        {"@texture a @trans x", "トランスの指定が間違ってます。", "x", 1},
        {"@texture a @water x", "水面の指定が間違ってます。", "x", 1},
        {"@texture a @reflect_caster", "特殊な映り込み対象物の指定が間違ってます。", "null", 1},
        {"@texture a @bump @layer", "バンプの指定が間違ってます。", "@layer", 1},
        {"@texture a @cubemap", "キューブマップの指定が間違ってます。", "null", 1},
        {"@texture a @normalmap n x", "法線マップの指定が間違ってます。", "x", 1},
        {"@texture a @multi m 1 x", "マルチレイヤ－の指定が間違ってます。", "x", 1},
        {"@texture a @scroll 3", "スクロールの指定が間違ってます。", "3", 1},
        {"@texture a @anime -1 1", "アニメーションの指定が間違ってます。", "-1", 1},
        {"@texture a @anime 0 1", "アニメーションの指定が間違ってます。", "0", 1},
        {"@texture a @anime 257 1", "アニメーションの指定が間違ってます。", "257", 1},
        {"@texture a @anime 2 0", "アニメーションの指定が間違ってます。", "0", 1},
        {"@texture a @anime 2 -1", "アニメーションの指定が間違ってます。", "-1", 1},
        {"@texture a @caster x", "キャスターの指定が間違ってます。", "x", 1},
        {"@texture a @receiver", "レシーバーの指定が間違ってます。", "null", 1},
        {"@texture a @zbias z", "Ｚバイアスの指定が間違ってます。", "z", 1},
        {"@texture a @trace 1 1", "トレースの指定が間違ってます。", "null", 1},
    };
    for (const auto& c : cases) {
        MeshText t(c.text);
        EXPECT_FALSE(t.ok) << c.text;
        // Exactly one line is expected because parsing stops at the first error.
        ASSERT_EQ(t.errors.size(), 1u) << c.text;
        EXPECT_EQ(t.errors[0], ErrorLine("CXFileExtend", c.line, c.message, c.token)) << c.text;
    }
}

// A failed parse is not rolled back. The entry, its blend mode and even the flag of the failing
// keyword remain, and Open relies on the same behaviour when it returns a partly read text.
TEST(ExtensionTextTest, WhatWasSetBeforeAnErrorStays) {
    MeshText t("@texture a @blend add @bump\n");
    EXPECT_FALSE(t.ok);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].blendMode, kBlendAdd);
    EXPECT_TRUE(t.entries[0].materialFlags & MF_BUMP);  // set before its argument was read
}

// Scene texts fill one record instead of a list, so the check gets the whole SFieldMapInfo and the
// text needs no opening block.
struct SceneCase {
    const char* text;
    std::function<bool(const SFieldMapInfo&)> check;
};

TEST(ExtensionTextTest, SceneKeywordsFillTheRecord) {
    // The first title row only checks that the text is accepted. In the second, a word after
    // eleven numbers is passed over, and "@specular" proves that reading goes on behind it. Colour
    // parts keep their low 8 bits rather than being limited: 300 - 256 = 44, which is 0x2C. A
    // colour given before "@bg_image" survives it.
    const SceneCase cases[] = {
        {"@title \"My Field\" 1 2 3 4 5 6", [](auto&) { return true; }},
        {"@title t 1 2 3 4 5 6 7 8 9 10 11 dropped @specular", [](auto& i) { return i.specularEnable == 1; }},
        {"@bg_image bg.png 2 3",
         [](auto& i) { return i.bgImage == "bg.png" && i.bgScaleU == 2 && i.bgScaleV == 3 && i.bgColor == 0xFFFFFFFFu; }},
        {"@bg_color 1 2 3 @bg_image b 1 1", [](auto& i) { return i.bgColor == 0xFF010203u; }},
        {"@bg_color 300 0 0", [](auto& i) { return i.bgColor == 0xFF2C0000u; }},
        {"@bg_form sphere", [](auto& i) { return i.bgForm == 2; }},
        {"@bg_form landscape 0.25", [](auto& i) { return i.bgForm == 3 && i.bgFormParam == 0.25f; }},
        {"@sky s.png 0.1 0.2", [](auto& i) { return i.skyImage == "s.png" && i.skyScrollU == 0.1f && i.skyScrollV == 0.2f; }},
        {"@camera 1 2 3 90 45 100", [](auto& i) {
             // The text gives yaw before pitch and both in degrees, while the record holds
             // radians.
             return i.camera.x == 1 && i.camera.z == 3 && std::fabs(i.camera.yaw - 90 * kDeg) < 1e-6f &&
                    std::fabs(i.camera.pitch - 45 * kDeg) < 1e-6f && i.camera.distance == 100;
         }},
        {"@camera_pos -1 -2 -3 1 2 3", [](auto& i) { return i.cameraMin.y == -2 && i.cameraMax.z == 3; }},
        {"@camera_axis 350 10", [](auto& i) {
             // A range that passes through north has a smaller end than start. The end is raised
             // by a full turn, so 350 to 10 becomes 350 to 370 and the maximum stays above the
             // minimum.
             return std::fabs(i.cameraMin.yaw - 350 * kDeg) < 1e-5f && std::fabs(i.cameraMax.yaw - 370 * kDeg) < 1e-5f;
         }},
        {"@camera_axis 10 -1000000000", [](auto& i) {
             // However far off the end lies, it must land within one turn above the start. The
             // bound 6.2832 is slightly more than two pi to leave room for rounding.
             return i.cameraMax.yaw >= i.cameraMin.yaw && i.cameraMax.yaw < i.cameraMin.yaw + 6.2832f;
         }},
        {"@camera_angle 10 80", [](auto& i) { return std::fabs(i.cameraMax.pitch - 80 * kDeg) < 1e-6f; }},
        {"@camera_zoom 5 50", [](auto& i) { return i.cameraMin.distance == 5 && i.cameraMax.distance == 50; }},
        {"@camera_speed 1 2 3 4 5 6", [](auto& i) { return i.cameraSpeed.yaw == 4 && i.cameraSpeed.distance == 6; }},
        {"@camera_offset 1 2 3", [](auto& i) { return i.cameraOffset[2] == 3; }},
        {"@perspective 90 2 500", [](auto& i) {
             // With no fourth number the aspect stays at 1024 / 576; the next row overrides it
             // with 1.5.
             return std::fabs(i.fov - 90 * kDeg) < 1e-6f && i.nearZ == 2 && i.farZ == 500 &&
                    i.aspect == 1024.0f / 576.0f;
         }},
        {"@perspective 90 2 500 1.5", [](auto& i) { return i.aspect == 1.5f; }},
        {"@light 255 0 51 0 90", [](auto& i) {
             // One colour sets three: diffuse and specular take it in full (51 / 255 = 0.2) and
             // ambient takes a tenth. The last two numbers are angles, and 0 with 90 points along
             // +y, while "@light_dir 90 0" points along +z. "@light" and "@light_diffuse" switch
             // the light on, but "@light_specular" does not.
             const D3DLIGHT9& l = i.lights[0];
             return i.lightEnable[0] == 1 && l.Diffuse.r == 1 && l.Diffuse.b == 0.2f && l.Specular.r == 1 &&
                    std::fabs(l.Ambient.r - 0.1f) < 1e-6f && l.Ambient.a == 0.1f && std::fabs(l.Direction.y - 1) < 1e-6f;
         }},
        {"@light_diffuse 0 255 0", [](auto& i) { return i.lightEnable[0] == 1 && i.lights[0].Diffuse.g == 1; }},
        {"@light_specular 0 0 255", [](auto& i) { return i.lightEnable[0] == 0 && i.lights[0].Specular.b == 1; }},
        {"@light_ambient 255 255 255", [](auto& i) { return i.lights[0].Ambient.g == 1; }},
        {"@light_dir 90 0", [](auto& i) { return std::fabs(i.lights[0].Direction.z - 1) < 1e-6f; }},
        {"@ambient 16 32 48", [](auto& i) { return i.ambient == 0xFF102030u; }},
        {"@fog 10 100 255 0 0", [](auto& i) {
             // Start and end come first, then the colour as red, green and blue, packed with an
             // alpha of 0xFF.
             return i.fogEnable == 1 && i.fogStart == 10 && i.fogEnd == 100 && i.fogColor == 0xFFFF0000u;
         }},
        {"@shadow 1 2", [](auto& i) { return i.shadowParams[1] == 2 && i.shadowParams[2] == 0.1f; }},
        {"@shadow 1 2 3", [](auto& i) { return i.shadowParams[2] == 3; }},
        {"@shadowmap", [](auto& i) { return i.shadowMapDarkness == 0.7f && i.shadowMapBias == 0.01f; }},
        {"@shadowmap 0.5 @specular", [](auto& i) { return i.shadowMapDarkness == 0.5f && i.shadowMapBias == 0.01f; }},
        {"@glare", [](auto& i) {
             // These are the values of a bare "@glare"; the next row replaces them with its own
             // numbers.
             return i.glareIntensity == 0.3f && i.glareSceneAlpha == 0 && i.glareSpread == 0.06f &&
                    i.glareDirections == 4 && i.glareSteps == 2;
         }},
        {"@glare 1 0.5 0.1 6 3", [](auto& i) {
             return i.glareIntensity == 1 && i.glareSceneAlpha == 0.5f && i.glareDirections == 6 && i.glareSteps == 3;
         }},
    };
    for (const auto& c : cases) {
        FieldText t(c.text);
        EXPECT_TRUE(t.ok) << c.text << (t.errors.empty() ? "" : t.errors[0]);
        EXPECT_TRUE(c.check(t.info)) << c.text;
    }
}

TEST(ExtensionTextTest, FieldTextErrorsNameTheKeywordAndToken) {
    // Material keywords are refused here just as scene keywords are in a mesh text. After
    // "@shadowmap" a word that is no number is taken as a stray word and gets the general message,
    // whereas "@glare" reports it with its own. Infinite angles, written out or reached by
    // overflow as with 1e999, are errors, because no number of full turns would bring them into
    // range.
    const ErrorCase cases[] = {
        {"@blend copy", "拡張データの記述が間違ってます。", "@blend", 1},
        {"@specular\nfoo", "拡張データの記述が間違ってます。", "foo", 2},
        {"@shadowmap x", "拡張データの記述が間違ってます。", "x", 1},
        {"@title", "タイトルの指定が間違ってます。", "null", 1},
        {"@title t 1 2 x", "タイトルの指定が間違ってます。", "x", 1},
        {"@title t 1 2 3 4 5 6 x", "タイトルの指定が間違ってます。", "x", 1},
        {"@bg_image b 1", "バックグラウンド画像の指定が間違ってます。", "null", 1},
        {"@bg_color 1 2 x", "バックグラウンド色の指定が間違ってます。", "x", 1},
        {"@bg_form cube", "バックグラウンド形状の指定が間違ってます。", "cube", 1},
        {"@sky s 1 x", "空の指定が間違ってます。", "x", 1},
        {"@camera 1 2 3 4 5", "カメラの指定が間違ってます。", "null", 1},
        {"@camera_pos 1 2 3 4 5 x", "カメラ位置範囲の指定が間違ってます。", "x", 1},
        {"@camera_axis 1 x", "カメラ方角範囲の指定が間違ってます。", "x", 1},
        {"@camera_axis +inf 0", "カメラ方角範囲の指定が間違ってます。", "+inf", 1},
        {"@camera_axis 0 1e999", "カメラ方角範囲の指定が間違ってます。", "1e999", 1},
        {"@camera_angle x 1", "カメラ仰角範囲の指定が間違ってます。", "x", 1},
        {"@camera_zoom 1", "カメラズーム範囲の指定が間違ってます。", "null", 1},
        {"@camera_speed 1", "カメラ速度の指定が間違ってます。", "null", 1},
        {"@camera_offset 1 2 y", "カメラオフセットの指定が間違ってます。", "y", 1},
        {"@perspective 1 2 3 x", "パースの指定が間違ってます。", "x", 1},
        {"@light 1 2 3 4", "ライトの指定が間違ってます。", "null", 1},
        {"@light_diffuse x", "ライトのディフューズの指定が間違ってます。", "x", 1},
        {"@light_specular x", "ライトのスペキュラの指定が間違ってます。", "x", 1},
        {"@light_ambient x", "ライトのアンビエントの指定が間違ってます。", "x", 1},
        {"@light_dir 1", "ライトの方向の指定が間違ってます。", "null", 1},
        {"@ambient 1 2", "アンビエントの指定が間違ってます。", "null", 1},
        {"@fog 1 2 3 4 x", "フォグの指定が間違ってます。", "x", 1},
        {"@shadow 1", "影の指定が間違ってます。", "null", 1},
        {"@glare 1 2 3 x", "グレアの指定が間違ってます。", "x", 1},
    };
    for (const auto& c : cases) {
        FieldText t(c.text);
        EXPECT_FALSE(t.ok) << c.text;
        ASSERT_EQ(t.errors.size(), 1u) << c.text;
        EXPECT_EQ(t.errors[0], ErrorLine("CFieldExtend", c.line, c.message, c.token)) << c.text;
    }
}

// Only the tests that open files need the fake platform; the parsing tests above work on strings
// in memory.
class ExtensionFileTest : public testsupport::FakePlatformTest {};

TEST_F(ExtensionFileTest, OpenFindsTheTextBesideTheMeshOrByName) {
    testsupport::MakeUserFolder();
    auto& files = platform::fake::Files();
    // The error sits in the second block, so both entries already exist when parsing stops.
    files.WriteFile("\\game\\mesh\\cave.txt", "@texture a.png @blend add\n@texture b.png @blend wrong");
    files.WriteFile("\\game\\mesh\\other.txt", "@material M");
    // With "*" the text is looked up under the mesh's own name with the extension .txt. The mesh
    // file itself is not created here, so its path alone is enough.
    CXFileExtend* beside = CXFileExtend::Open("\\game\\mesh\\cave.x", "*");
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(beside->entries.size(), 2u);  // kept although the parse failed
    EXPECT_EQ(beside->entries[0].blendMode, kBlendAdd);
    // Open hands over an object that the caller must delete.
    delete beside;
    // A given name is resolved from \game, not from the mesh's folder: "mesh\\other.txt" finds
    // \game\mesh\other.txt.
    CXFileExtend* named = CXFileExtend::Open("\\game\\mesh\\cave.x", "mesh\\other.txt");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->entries.size(), 1u);
    delete named;
    EXPECT_EQ(CXFileExtend::Open("\\game\\mesh\\none.x", "*"), nullptr);
    EXPECT_EQ(CXFileExtend::Open("\\game\\mesh\\cave.x", "..\\secret.txt"), nullptr);
}

TEST_F(ExtensionFileTest, ApplyFillsTheSceneRecord) {
    testsupport::MakeUserFolder();
    platform::fake::Files().WriteFile("\\game\\mesh\\cave_env.txt", "@fog 1 2 3 4 5\n@glare");
    SFieldMapInfo info;
    // Apply parses the file straight into the caller's record and returns true. A missing file
    // gives false, as the last check shows.
    EXPECT_TRUE(CFieldExtend::Apply(info, "\\game\\mesh\\cave_env.txt"));
    EXPECT_EQ(info.fogEnable, 1);
    // The "@glare" on the second line has no arguments, so the 4 is its default and shows that
    // reading went on after the fog line.
    EXPECT_EQ(info.glareDirections, 4);
    EXPECT_FALSE(CFieldExtend::Apply(info, "\\game\\mesh\\none_env.txt"));
}

}  // namespace
