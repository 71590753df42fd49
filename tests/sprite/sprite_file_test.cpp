// Sprite animation files: every magic, frame points, cell extras, compiled
// scripts with sound cues, single release on failure, refused files.
#include <functional>

#include "foundation/system/log.h"
#include "tests/sprite/sprite_fixture.h"

namespace spritefile {
namespace {

using W = std::vector<uint16_t>;

// Builds sprite files in memory, stores them in the fake game folder, loads them back and checks
// the tables, the compiled command words and the reference counts. Most tests start from the
// description made by Simple, change one part of it, write it with PutSprite and load it through
// Load or ISprite::Create. Load gives bare data that the test must release itself, while Create
// also goes through the shared data list, which has to be empty again after the last release.
// Compile is the short way for script tests: one animation in, its command words out.
class SpriteFile : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        PutPicture("tex.png");
    }
    // Compiles one script in a file of the given magic.
    W Compile(const std::string& script, const std::string& magic = "SPA2", SpriteAnimation* entry = nullptr) {
        // Each call overwrites the same file, so a test can run many scripts in a row without
        // leftovers from the one before.
        PutSprite("one", Simple({{"anim", script}}, magic));
        SpriteData* d = Load("one");
        EXPECT_NE(d, nullptr);
        if (!d) return {};
        // The words are copied out while the data is still held. The entry handed back is a plain
        // copy of the record, and after Release its callers read just the duration and frame count
        // from it.
        W w = Words(d->animations[0]);
        if (entry) *entry = d->animations[0];
        d->Release();
        return w;
    }
};

TEST_F(SpriteFile, EveryMagicLoadsWithItsBlocks) {
    struct Case {
        const char* magic;
        bool is_float;
        bool points;
    };
    // Two things vary with the magic: SPX means float coordinates, and versions 3 to 5 carry frame
    // points. SPA2 and SPX0 have no points.
    for (const Case& c : {Case{"SPA2", false, false}, Case{"SPA3", false, true}, Case{"SPA4", false, true},
                          Case{"SPA5", false, true}, Case{"SPX0", true, false}, Case{"SPX3", true, true},
                          Case{"SPX4", true, true}, Case{"SPX5", true, true}}) {
        SCOPED_TRACE(c.magic);
        SpriteFileDesc d = Simple({{"Walk", "p1,2"}, {"Run", "s40 p3"}}, c.magic);
        d.textures.push_back({"sub\\tex2.png", 2});
        PutPicture("sub\\tex2.png", 32, 32);
        d.points = {{Point(1, -2), Point(-3, 4)}, {Point(5, 6)}};
        PutSprite("all", d);
        SpriteData* data = Load("all");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->is_float, c.is_float);
        EXPECT_EQ(data->texture_count, 2);
        ASSERT_NE(data->textures[1], nullptr);
        EXPECT_EQ(data->textures[1]->image_width, 32u);
        EXPECT_EQ(data->blend_kinds[1], 2);
        // Simple makes ten cells whose frame number equals their index, which is why cell 3 must
        // carry frame 3.
        EXPECT_EQ(data->cells.size(), 10u);
        EXPECT_EQ(data->cells[3].frame, 3);
        EXPECT_EQ(data->cells[3].right, 16);
        EXPECT_EQ(data->cells[3].offset_y, -16);
        // The description lists points for every magic, so the older versions must come out with
        // an empty table. This is an ASSERT because the lines below index into it.
        ASSERT_EQ(data->frame_points.size(), c.points ? 2u : 0u);
        if (c.points) {
            EXPECT_EQ(data->frame_points[0].count, 2);
            EXPECT_EQ(data->frame_points[0].points[1], Point(-3, 4));
            EXPECT_EQ(data->frame_points[1].count, 1);
        }
        EXPECT_EQ(data->FindAnimation("run"), 1);
        // 0xFFFE takes the following word as the frame time, 0xFFFD opens a frame list that 0xFF01
        // closes, and 0xFFFF ends the stream. "s40 p3" therefore becomes six words.
        EXPECT_EQ(Words(data->animations[1]), (W{0xFFFE, 40, 0xFFFD, 3, 0xFF01, 0xFFFF}));
        data->Release();
    }
}

TEST_F(SpriteFile, OtherMagicsAreRefused) {
    // These are near misses of the accepted magics: versions just outside or between the valid
    // ones, another third letter, and lower case, since the comparison minds case.
    for (const char* magic : {"SPA1", "SPA6", "SPX1", "SPX2", "SPB2", "spa2"}) {
        SCOPED_TRACE(magic);
        PutSprite("bad", Simple({{"a", "p1"}}, magic));
        EXPECT_EQ(Load("bad"), nullptr);
        EXPECT_NE(Log().find("LoadSpriteFile: /game/sprite/bad.spr: unknown magic"), std::string::npos);
    }
}

TEST_F(SpriteFile, VersionThreePointsEndAtTheMark) {
    SpriteFileDesc d = Simple({}, "SPA3");
    // 0x7FFF7FFF ends a frame's list early, so the point stored behind it in frame 0 does not
    // count. Frame 2 has no mark and keeps both of its points. Frame 3 lies past the table and
    // reports 0.
    d.points = {{0x7FFF7FFFu, Point(1, 1)}, {Point(7, -8), 0x7FFF7FFFu}, {Point(1, 2), Point(3, 4)}};
    PutSprite("p3", d);
    ISprite* s = ISprite::Create("p3", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFramePointCount(0), 0);
    EXPECT_EQ(s->GetFramePointCount(1), 1);
    EXPECT_EQ(s->GetFramePointCount(2), 2);
    EXPECT_EQ(s->GetFramePointCount(3), 0);
    int x = 0, y = 0;
    // The point index comes before the frame number, so this asks for point 0 of frame 1. Index 1
    // fails below because that frame has a single point before its mark.
    EXPECT_TRUE(s->GetFramePoint(&x, &y, 0, 1));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -8);
    EXPECT_FALSE(s->GetFramePoint(&x, &y, 1, 1));
    EXPECT_FALSE(s->GetFramePoint(&x, &y, 0, -1));  // no frame shown yet
    ISprite::Release(s);
}

TEST_F(SpriteFile, CellExtrasReachTheKthCellOfAFrame) {
    SpriteFileDesc d;
    d.magic = "SPX5";
    d.textures = {{"tex.png", 0}};
    // The second number is the frame, so frame 1 owns cells 1 and 2. An extra names a frame and a
    // position within it: frame 1, position 1 is cell 2.
    d.cells = {{0, 0}, {0, 1}, {0, 1}, {0, 2}};
    d.extras_block = true;
    ExtraRecord hit{1, 1, {0.5f, 0.25f, 0.125f}, {2, 3, 4}};
    ExtraRecord past_frame{1, 2, {1, 1, 1}, {9, 9, 9}};   // the cell there belongs to frame 2
    ExtraRecord past_table{2, 60000, {1, 1, 1}, {9, 9, 9}};
    ExtraRecord no_frame{7, 0, {1, 1, 1}, {9, 9, 9}};
    d.extras = {hit, past_frame, past_table, no_frame};
    PutSprite("x5", d);
    SpriteData* data = Load("x5");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cells[2].rotation[0], 0.5f);
    EXPECT_EQ(data->cells[2].rotation[2], 0.125f);
    EXPECT_EQ(data->cells[2].scale[1], 3.0f);
    // The other three records must have no effect, so these cells keep the defaults of rotation 0
    // and scale 1.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(data->cells[i].rotation[0], 0.0f) << i;
        EXPECT_EQ(data->cells[i].scale[0], 1.0f) << i;
    }
    data->Release();

    // An offset of 0 in the table means the file has no extras block, and cell 2 falls back to the
    // default scale.
    d.extras_block = false;  // extras offset 0
    PutSprite("x5", d);
    data = Load("x5");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cells[2].scale[0], 1.0f);
    data->Release();
}

TEST_F(SpriteFile, ScriptsCompileToCommandWords) {
    PutCue("se01");
    struct Case {
        const char* script;
        W words;
    };
    // A range goes on from the number before the dash, so "p0-3" gives 0, 1, 2, 3, "p-3" starts
    // after an unwritten 0 and gives 1, 2, 3, and "p5-3" keeps only 5. Inside a list a letter
    // becomes 0xFF03 and its place in the alphabet from 0, so x is 23 and Z is 25. A cue becomes
    // 0xFF04 and its index, or nothing when its file is not there. Text that is no command reduces
    // the whole script to its end word, as "p1 #" does. 70000 wraps to 4464.
    const Case cases[] = {
        {"p0-3,7 s40 p8", {0xFFFD, 0, 1, 2, 3, 7, 0xFF01, 0xFFFE, 40, 0xFFFD, 8, 0xFF01, 0xFFFF}},
        {"p-3", {0xFFFD, 1, 2, 3, 0xFF01, 0xFFFF}},
        {"p2-4", {0xFFFD, 2, 3, 4, 0xFF01, 0xFFFF}},
        {"p5-3", {0xFFFD, 5, 0xFF01, 0xFFFF}},
        {"p1a2(se01)3", {0xFFFD, 1, 0xFF03, 0, 2, 0xFF04, 0, 3, 0xFF01, 0xFFFF}},
        {"p1a2(missing)3", {0xFFFD, 1, 0xFF03, 0, 2, 3, 0xFF01, 0xFFFF}},
        {"P1,2 M10,20", {0xFFFD, 1, 2, 0xFF01, 0xFFFC, 10, 20, 0xFFFF}},
        {"p1,2 m10,20", {0xFFFD, 1, 2, 0xFF01, 0xFFFC, 10, 20, 0xFFFF}},
        {"p1 m-10 , ,5", {0xFFFD, 1, 0xFF01, 0xFFFC, 0xFFF6, 5, 0xFFFF}},
        {"p1 #", {0xFFFF}},
        {"p1 x", {0xFFFD, 1, 0xFF03, 23, 0xFF01, 0xFFFF}},
        {"p1 Z", {0xFFFD, 1, 0xFF03, 25, 0xFF01, 0xFFFF}},
        {"p1,2\r\n3", {}},  // a line break ends the list: "3" is no command
        {"p1,2\np3", {0xFFFD, 1, 2, 0xFF01, 0xFFFD, 3, 0xFF01, 0xFFFF}},
        {"s70000 p1.9", {0xFFFE, 70000 & 0xFFFF, 0xFFFD, 1, 0xFF01, 0xFFFF}},
        {"", {0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // An empty word list in the table stands for a stream that holds nothing but the end word.
        W expected = c.words.empty() ? W{0xFFFF} : c.words;
        EXPECT_EQ(Compile(c.script), expected);
    }
    SpriteAnimation entry;
    Compile("p0-3,7 s40 p8", "SPA2", &entry);
    // Frames last 20 ms until an "s" command changes that: five frames at 20 ms plus frame 8 at 40
    // ms make 140.
    EXPECT_EQ(entry.total_ms, 140u);
    EXPECT_EQ(entry.frame_count, 6u);
    Compile("p1 #", "SPA2", &entry);
    // The bad command empties the words, but the time and frame count gathered before it stay.
    EXPECT_EQ(entry.total_ms, 20u);
    EXPECT_EQ(entry.frame_count, 1u);
}

TEST_F(SpriteFile, FloatMovesTakeThreeNumbers) {
    const W w = Compile("p1 m1.5,-2,0.25", "SPX4");
    // Three words for the frame list, one for the move mark, two for each of three floats and one
    // end word make 11.
    ASSERT_EQ(w.size(), 11u);
    auto f = [&](size_t at) {
        // A float is split over two words, low half first. It is joined as an integer and copied
        // bytewise, because a pointer cast would break the aliasing rules.
        uint32_t u = w[at] | (uint32_t(w[at + 1]) << 16);
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    };
    EXPECT_EQ(w[3], 0xFFFC);
    EXPECT_EQ(f(4), 1.5f);
    EXPECT_EQ(f(6), -2.0f);
    EXPECT_EQ(f(8), 0.25f);
}

TEST_F(SpriteFile, CuesNumberInOrderAndStopAtSixtyFour) {
    PutCue("se01");
    std::string script = "p1";
    // The same cue name is repeated on purpose: each mention takes its own number and its own
    // sound buffer, so 65 mentions pass the limit of 64 by one.
    for (int i = 0; i < 65; ++i) script += "(se01)";
    SpriteFileDesc d = Simple({{"a", script}, {"b", "p2(se01)"}});
    PutSprite("cues", d);
    const int buffers = platform::fake::DSound().live_buffer_count();  // the primary buffer
    SpriteData* data = Load("cues");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cue_count, 64);
    W a = Words(data->animations[0]);
    // Two words open the list with frame 1, each of the 64 cues takes two, and the list end and
    // stream end add two more. The last cue index therefore sits at word 129 and is 63.
    ASSERT_EQ(a.size(), 2 + 64 * 2 + 2u);
    EXPECT_EQ(a[2 + 63 * 2 + 1], 63);
    // The limit counts over the whole file, so the second animation keeps its frame but gets no
    // cue.
    EXPECT_EQ(Words(data->animations[1]), (W{0xFFFD, 2, 0xFF01, 0xFFFF}));
    EXPECT_EQ(platform::fake::DSound().live_buffer_count(), buffers + 64);
    data->Release();
    EXPECT_EQ(platform::fake::DSound().live_buffer_count(), buffers);
}

TEST_F(SpriteFile, ACueWhoseSoundFailsIsDropped) {
    PutCue("se01");
    // Only the first decode fails. The second cue then receives index 0, which shows that a
    // dropped cue uses up no number.
    platform::fake::DSound().FailDecode(1);
    EXPECT_EQ(Compile("p1(se01)(se01)"), (W{0xFFFD, 1, 0xFF04, 0, 0xFF01, 0xFFFF}));
    // TearDown calls Destroy once more, so it has to bear being called with the device already
    // gone.
    DirectSound::Destroy();  // no sound device at all
    EXPECT_EQ(Compile("p1(se01)2"), (W{0xFFFD, 1, 2, 0xFF01, 0xFFFF}));
}

TEST_F(SpriteFile, NamesAreFoundWhateverTheirCase) {
    // Double-byte names: a trail byte that looks like a letter stays as it is.
    PutSprite("names", Simple({{"Walk", "p1"}, {"WALK", "p2"}, {"RUN", "p3"}, {"\x83\x61" "b", "p4"}}));
    ISprite* s = ISprite::Create("names", 1);
    ASSERT_NE(s, nullptr);
    // Two animations share this name when case is ignored, and the first one in the file wins.
    EXPECT_EQ(s->FindAnimationIndex("walk"), 0);
    EXPECT_EQ(s->FindAnimationIndex("WALK"), 0);
    EXPECT_EQ(s->FindAnimationIndex("run"), 2);
    // With a length given, that many characters are compared against the whole stored name: "ru"
    // is no match for "run", but the first three letters of "runner" are.
    EXPECT_EQ(s->FindAnimationIndex("ru", 2), -1);
    EXPECT_EQ(s->FindAnimationIndex("runner", 3), 2);
    EXPECT_EQ(s->FindAnimationIndex("jump"), -1);
    EXPECT_EQ(s->FindAnimationIndex("\x83\x61" "B"), 3);
    // 0x83 leads a double-byte character, so the 0x41 behind it is not folded to 0x61 and the name
    // differs. The single "B" above is folded.
    EXPECT_EQ(s->FindAnimationIndex("\x83\x41" "b"), -1);
    EXPECT_DOUBLE_EQ(s->GetAnimationLength("run"), 0.02);
    ISprite::Release(s);
}

TEST_F(SpriteFile, DataIsSharedByPathWhateverItsCase) {
    PutSprite("shared", Simple({{"a", "p1"}}));
    ISprite* a = ISprite::Create("shared", 1);
    ISprite* b = ISprite::Create("SHARED", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both sprites must point at one data object with two references. The second Create finds it
    // in the list by its path, ignoring case.
    EXPECT_EQ(a->data, b->data);
    EXPECT_EQ(a->data->refs, 2);
    EXPECT_EQ(sprite_data_list().size(), 1u);
    ISprite::Release(a);
    ISprite::Release(b);
    EXPECT_TRUE(sprite_data_list().empty());
}

TEST_F(SpriteFile, TexturesAreReleasedOnceWhenALoadFails) {
    // The test keeps its own reference as a gauge: a leaked texture would leave the count above 1
    // after a failed load, and a double release would take it below.
    D3DTexture* held = nullptr;
    ASSERT_EQ(D3D_CreateTextureFromFile(resource_path_t::program_built("\\game\\sprite\\tex.png"), &held, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0),
              D3D_OK);
    ASSERT_EQ(held->refs.load(), 1);
    // The second picture is missing; then a file that fails after its textures.
    SpriteFileDesc missing = Simple({{"a", "p1"}});
    // Listing the picture twice gives the failed load two references to hand back for one texture.
    missing.textures = {{"tex.png", 0}, {"tex.png", 0}, {"nothing.png", 0}};
    SpriteFileDesc bad_script = Simple({{"a", "p1(open"}});
    bad_script.textures = {{"tex.png", 0}, {"tex.png", 0}};
    for (const SpriteFileDesc* d : {&missing, &bad_script}) {
        PutSprite("broken", *d);
        EXPECT_EQ(ISprite::Create("broken", 1), nullptr);
        EXPECT_EQ(held->refs.load(), 1);
    }
    EXPECT_TRUE(sprite_data_list().empty());
    EXPECT_TRUE(ISprite::GetListBegin() == ISprite::GetListEnd());
    held->Release();
}

TEST_F(SpriteFile, MipLevelsApplyOnlyWhileTheSettingIsOn) {
    PutSprite("mips", Simple({}));
    for (bool on : {true, false}) {
        shell::game_settings().MipMap = on ? 1 : 0;
        auto* d = new SpriteData();
        // The last argument asks for three mip levels. With the setting off the texture must still
        // load, but with its top level alone.
        ASSERT_EQ(LoadSpriteFile(make_path(11, "mips"), d, 3), 1);
        ASSERT_NE(d->textures[0], nullptr);
        EXPECT_EQ(d->textures[0]->plain()->GetLevelCount(), on ? 3u : 1u);
        // Releasing inside the loop keeps the second turn from meeting a texture still held with
        // three levels.
        d->Release();
    }
}

TEST_F(SpriteFile, MalformedFilesAreRefusedWithALogLine) {
    using Make = std::function<std::string()>;
    // Writes a file from the description, then lets the patch overwrite bytes in the finished
    // image. The layout tells the patch where each block landed, so no block position is fixed by
    // hand.
    auto file = [](SpriteFileDesc d, std::function<void(std::string&, const SpriteFileLayout&)> patch = nullptr) {
        SpriteFileLayout l;
        std::string f = WriteSpriteFile(d, &l);
        if (patch) patch(f, l);
        return f;
    };
    // SPA5 is the base because its offset table has entries for points and extras, which the
    // patches below overwrite at +8 and +16.
    const SpriteFileDesc base = Simple({{"a", "p1"}}, "SPA5");
    SpriteFileDesc many_textures = base;
    many_textures.textures.assign(257, {"tex.png", 0});
    SpriteFileDesc parent = base;
    parent.textures = {{"..\\tex.png", 0}};
    SpriteFileDesc absolute = base;
    absolute.textures = {{"\\etc\\tex.png", 0}};
    SpriteFileDesc drive = base;
    drive.textures = {{"c:tex.png", 0}};
    SpriteFileDesc cell_texture = base;
    cell_texture.cells[0].texture = 300;
    SpriteFileDesc long_name = base;
    long_name.animations[0].name = std::string(32, 'n');
    SpriteFileDesc big_stream = base;
    // One such script is 32001 frame words, about 64 KB, and fits by itself. Two of them pass
    // 65536 bytes, so the limit must apply to the sum.
    big_stream.animations = {{"a", "p0-32000"}, {"b", "p0-32000"}};
    SpriteFileDesc frame_mark = base;
    // 65280 is 0xFF00, at the bottom of the range that holds marks such as 0xFF01, where a frame
    // word could not be told from a command.
    frame_mark.animations[0].script = "p65280";
    SpriteFileDesc points = base;
    points.points = {{Point(1, 1)}};

    // The text is both the trace label and the words expected in the log. The makers capture the
    // descriptions by reference and run in the loop below, so those must stay alive until then.
    // Huge values aim at 32-bit overflow: 0x40000000 points of 4 bytes would come to 0 bytes. The
    // two raw strings need explicit lengths because they contain zero bytes.
    const std::pair<const char*, Make> cases[] = {
        {"file shorter than its header", [&] { return std::string("SPA2\1\0", 6); }},
        {"negative count", [&] { return file(base, [](std::string& f, auto&) { Put16(f, 6, 0xFFFF); }); }},
        {"more than 256 textures", [&] { return file(many_textures); }},
        {"\"..\" component", [&] { return file(parent); }},
        {"absolute path", [&] { return file(absolute); }},
        {"drive or stream name", [&] { return file(drive); }},
        {"offset table outside the file", [&] { return std::string("SPA5\0\0\0\0\0\0\0\0\x18\0\0\0", 16); }},
        {"texture records outside the file",
         [&] { return file(base, [](std::string& f, auto& l) { Put32(f, l.table + 4, uint32_t(f.size() - 10)); }); }},
        {"texture records outside the file",
         [&] { return file(base, [](std::string& f, auto& l) { Put32(f, l.table + 4, 0xFFFFFFF0u); }); }},
        {"frame points outside the file",
         [&] { return file(points, [](std::string& f, auto& l) { Put32(f, l.points, 0x40000000u); }); }},
        {"frame points outside the file",
         [&] { return file(points, [](std::string& f, auto& l) { Put32(f, l.table + 8, uint32_t(f.size())); }); }},
        {"cell records outside the file", [&] { return file(base, [](std::string& f, auto&) { Put16(f, 6, 30000); }); }},
        {"cell texture index above 255", [&] { return file(cell_texture); }},
        {"cell extras outside the file",
         [&] { return file(base, [](std::string& f, auto& l) { Put32(f, l.table + 16, uint32_t(f.size() - 2)); }); }},
        {"cell extras outside the file",
         [&] {
             // The base has no extras, so this case adds one record to get a count it can
             // overwrite.
             SpriteFileDesc d = base;
             d.extras_block = true;
             d.extras = {ExtraRecord{}};
             return file(d, [](std::string& f, auto& l) { Put32(f, l.extras, 0x10000000u); });
         }},
        {"animation records outside the file",
         [&] { return file(base, [](std::string& f, auto&) { Put16(f, 10, 2000); }); }},
        {"script text outside the file",
         [&] { return file(base, [](std::string& f, auto& l) { Put16(f, l.animations + 34, 60000); }); }},
        {"animation name longer than 31 characters", [&] { return file(long_name); }},
        {"sound cue without \")\"",
         [&] {
             SpriteFileDesc d = base;
             d.animations[0].script = "p1(se01";
             return file(d);
         }},
        {"sound cue name longer than 63 characters",
         [&] {
             SpriteFileDesc d = base;
             // One character over the limit of 63, and properly closed, so the length alone is at
             // fault.
             d.animations[0].script = "p1(" + std::string(64, 'c') + ")";
             return file(d);
         }},
        {"compiled scripts exceed 65536 bytes", [&] { return file(big_stream); }},
        {"frame number collides with the stream marks", [&] { return file(frame_mark); }},
    };
    for (const auto& [why, make] : cases) {
        SCOPED_TRACE(why);
        PutSpriteBytes("bad", make());
        EXPECT_EQ(ISprite::Create("bad", 1), nullptr);
        EXPECT_NE(Log().find(why), std::string::npos);
    }
    EXPECT_TRUE(sprite_data_list().empty());
}

TEST(SpriteNumber, ReadsDigitsAndOnePointWithinTheBound) {
    struct Case {
        const char* text;
        int bound;  // characters the reader may see, -1 = up to the terminator
        float value;
        int consumed;
    };
    // A point is consumed only when a digit follows it, so "1." stops after one character, and
    // "5.25" bounded to two characters reads as 5. A second point ends the number. A lone minus is
    // consumed but has no digits.
    const Case cases[] = {
        {"12.5", -1, 12.5f, 4},  {"0.25", -1, 0.25f, 4},  {"-3,", -1, -3.0f, 2},  {"7", -1, 7.0f, 1},
        {"1.", -1, 1.0f, 1},     {"1.x", -1, 1.0f, 1},    {"1.2.3", -1, 1.2f, 3}, {"78", 1, 7.0f, 1},
        {"5.25", 2, 5.0f, 1},    {"x", -1, 0.0f, 0},      {"-", -1, -0.0f, 1},    {".5", -1, 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        const float v = ParseSpriteNumber(p, c.bound < 0 ? nullptr : c.text + c.bound);
        // This comparison treats -0 and 0 as equal, so the sign of the lone minus is not checked.
        EXPECT_FLOAT_EQ(v, c.value);
        EXPECT_EQ(p - c.text, c.consumed);
    }
}

}  // namespace
}  // namespace spritefile
