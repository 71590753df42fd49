// The message windows on the fake device: the name table "mainName.dat",
// the default layout, the text render target and its planes, show, hide and
// the fade, faces, fonts, the window buttons, the wait mark and the reset.
#include <gtest/gtest.h>

#include <cstring>

#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/little_endian.h"
#include "scenario/message_draw.h"
#include "scenario/neighbours.h"
#include "shell/game_settings.h"
#include "tests/scenario/message_fixture.h"

namespace {

using namespace scenario;
using namespace messagetest;

// One 72-byte record; the text fields are copied byte for byte (no terminator added).
std::string NameRecordBytes(const std::string& name, const std::string& format, int32_t offset, uint32_t colour) {
    // The string starts as zeros, so a name or format shorter than 32 bytes is ended by the
    // padding behind it.
    std::string r(kNameRecordSize, '\0');
    // Cut at 32 bytes so that a longer name cannot run into the format field. A name of exactly 32
    // bytes fills the field and leaves no zero behind it, which the test of unterminated fields
    // relies on.
    std::memcpy(&r[0], name.data(), std::min<size_t>(name.size(), 32));
    std::memcpy(&r[32], format.data(), std::min<size_t>(format.size(), 32));
    // The cast keeps the bits of a negative offset: -1 is stored as four FF bytes and must be read
    // back as signed. Offset at 64 and colour at 68 end the record at 72.
    le::store32((&r[64]), uint32_t(offset));
    le::store32((&r[68]), colour);
    return r;
}

// Installs `sounds` as the scenario's neighbours for the length of each test, so that a test can
// read back the sounds that were asked for. The fixture object owns it and the scenario code holds
// a pointer to it, hence the pointer is taken away before the object ends.
class MessageWindowTest : public MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        set_neighbours(&sounds);
    }
    void TearDown() override {
        // Taken away before the base class tears down, the reverse of the order in SetUp.
        set_neighbours(nullptr);
        MessageTest::TearDown();
    }
    // Width and height of a plane's quad and the range of its v coordinates.
    static std::vector<float> Extent(D3DPlane* p) {
        PlaneVertex* v = nullptr;
        UINT count = 0;
        // A failed call or fewer than four vertices gives an empty vector. It compares unequal to
        // the four expected numbers, so the test fails with a message instead of reading through a
        // null pointer.
        if (p->GetVertices(reinterpret_cast<void**>(&v), &count) != 0 || count < 4) return {};
        // The limits start inside out, beyond any coordinate used here, so the first vertex sets
        // both ends of each range.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        for (UINT i = 0; i < count; ++i) {
            x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x);
            y0 = std::min(y0, v[i].y), y1 = std::max(y1, v[i].y);
            v0 = std::min(v0, v[i].v), v1 = std::max(v1, v[i].v);
        }
        // The callers compare these floats exactly. That works because sizes such as 124 and
        // fractions such as 0.5 or 124/1024 have an exact binary form.
        return {x1 - x0, y1 - y0, v0, v1};
    }
    void PutNames(const std::string& bytes) { platform::fake::Files().WriteFile("\\game\\data\\mainName.dat", bytes); }
    SoundNeighbours sounds;
};

TEST_F(MessageWindowTest, AMissingOrShortNameTableGivesTheBuiltInRecord) {
    // -1 stands for no file at all, 0 for an empty file and 71 for a record that lacks its last
    // byte.
    for (int size : {-1, 0, 71}) {
        SCOPED_TRACE(size);
        // Each round has to read the file again, so a table kept from the round before must not
        // answer the lookup.
        ForgetNameTable();
        // The cut record carries the very name that is looked up. If a partial record were
        // accepted, offset 2 and the green colour would show up below in place of the built-in
        // values.
        if (size >= 0) PutNames(NameRecordBytes("Aki", "[%s]", 2, 0xFF00FF00u).substr(0, size_t(size)));
        const NameRecord& r = FindName("Aki");
        EXPECT_EQ(r.name, "*");
        EXPECT_EQ(r.format, "%s");
        EXPECT_EQ(r.offset, 0);
        EXPECT_EQ(r.colour, 0xFFFFFFFFu);
        EXPECT_EQ(NamePlateText(r, "Aki"), "Aki");
    }
}

TEST_F(MessageWindowTest, NamesAreFoundByExactBytesAndTheirTemplatesNeverActAsFormats) {
    // Both strings are exactly 32 bytes long, the format being "%s" and 30 letters, so neither
    // leaves room for a terminator.
    const std::string long_name(32, 'N'), long_format = "%s" + std::string(30, 'x');
    // Seven records make 504 bytes and "tail" adds 4 that form no record. "Aki" stands in records
    // 0 and 1 with different offsets, so the offset that comes back tells which of the two was
    // taken.
    PutNames(NameRecordBytes("Aki", "(%s)", -1, 0xFF0000FFu) + NameRecordBytes("Aki", "[%s]", 2, 0xFF00FF00u) +
             NameRecordBytes("Bad", "%n", 0, 0) + NameRecordBytes("Mix", "%d%s%x", 0, 0) + NameRecordBytes("Two", "%s%s", 0, 0) +
             NameRecordBytes("Pct", "%s 100%%", 0, 0) + NameRecordBytes(long_name, long_format, 3, 0) + "tail");
    const NameRecord& aki = FindName("Aki");
    EXPECT_EQ(aki.offset, 2) << "record 0 is only the fallback";
    EXPECT_EQ(aki.colour, 0xFF00FF00u);
    EXPECT_EQ(NamePlateText(aki, "Aki"), "[Aki]");
    // The template is plain text in which the first "%s" is replaced by the name. Passed to a
    // printf-like function, "%n" would write to memory and "%d" would read an argument that is not
    // there. Here both come out unchanged, as do a second "%s" and the doubled percent sign.
    EXPECT_EQ(NamePlateText(FindName("Bad"), "Bad"), "%n");
    EXPECT_EQ(NamePlateText(FindName("Mix"), "Mix"), "%dMix%x");
    EXPECT_EQ(NamePlateText(FindName("Two"), "Two"), "Two%s");
    EXPECT_EQ(NamePlateText(FindName("Pct"), "Pct"), "Pct 100%%");
    // No record matches, so record 0 answers, recognised by its offset of -1.
    EXPECT_EQ(FindName("aki").offset, -1) << "case counts";
    // Fields without a terminator end at their 32 bytes.
    const NameRecord& full = FindName(long_name.c_str());
    // Reading past the field would join the name to the format behind it, and the format to the
    // offset byte 3. Either would break one of these three checks.
    EXPECT_EQ(full.offset, 3);
    EXPECT_EQ(full.format, long_format);
    EXPECT_EQ(NamePlateText(full, "A"), "A" + std::string(30, 'x'));
    EXPECT_NE(testsupport::LogText().find("mainName.dat: 4 bytes past the last whole record are ignored"), std::string::npos);
}

TEST_F(MessageWindowTest, TheNamePlateIsLaidOutAtTheNamePointWithTheRecordsOffsetAndColour) {
    // Record 0 serves as the fallback, so "Aki" has to stand in record 1 to be found by its name.
    PutNames(NameRecordBytes("", "%s", 0, 0) + NameRecordBytes("Aki", "(%s)", 2, 0xFF00FF00u));
    // With a draw time set, typed text would wait in the text queue. The empty queue checked below
    // therefore shows that the plate went straight to the texture.
    SetTextDrawTime(0.5);
    ASSERT_TRUE(PrepareMessageTexture());
    // The plate is drawn at once (no typing) and the counter stays.
    int counter = 7;
    uint32_t carry = 0;
    bool page = true;
    EXPECT_TRUE(LayoutMessageLine("Aki", "", &counter, &carry, &page, true, nullptr, true));
    EXPECT_EQ(counter, 7);
    EXPECT_TRUE(text_queue().entries.empty());
    // Plate at (171 + 2 x 22, 452 - 452): its end is noted after ")".
    int x = 0, y = 0;
    WaitMarkOffset(&x, &y);
    // The plate starts at 171 + 44. The four half-width characters before ")" take 11 each,
    // another 44, and three quarters of a column adds 16.5. The sum 275.5 is cut to 275.
    EXPECT_EQ(x, int((0 + 0.75) * 22 + 171 + 44 + 44));
    EXPECT_EQ(y, 22);
}

TEST_F(MessageWindowTest, TheDefaultLayoutWithoutAFrame) {
    // False means that no frame was loaded, but the call has still set the default layout that is
    // checked below.
    EXPECT_FALSE(LoadMessageFrame()) << "no \"message\" sprite file";
    // The log says once, as information, that the game may give the window a frame.
    const std::string told = "message window: information: the game has no sprite/message.spr (it is optional); "
                             "the window has no frame and no buttons, and its text stands at the default places\n";
    // The text point is spoiled on purpose. The second load must set it to 171, 471 again, which
    // shows that the layout is worked out on each call although the log line is written once.
    message_window(0).textPoint = win::POINT{0, 0};
    EXPECT_FALSE(LoadMessageFrame());
    const std::string log = testsupport::LogText();
    ASSERT_NE(log.find(told), std::string::npos) << log;
    EXPECT_EQ(log.find(told, log.find(told) + 1), std::string::npos) << "once";
    const MessageWindow& w = message_window(0);
    // With a column of 22 and 31 columns a row, the left margin is (1024 - 31 x 22) / 2 = 171. The
    // mark stands 32 columns further right: 171 + 704 = 875.
    EXPECT_EQ(w.waitMarkPoint.x, 875);
    EXPECT_EQ(w.waitMarkPoint.y, 563);
    EXPECT_EQ(w.namePoint.x, 171);
    EXPECT_EQ(w.namePoint.y, 452);
    EXPECT_EQ(w.textPoint.x, 171);
    // Half a row pitch and three rows of 30 above the base line: 576 - 15 - 90 = 471. One pitch
    // more gives the first line's bottom, 501.
    EXPECT_EQ(w.textPoint.y, 471);
    EXPECT_EQ(w.framePos.y, 576);
    // -1 means that no point was given, and the background then stands on the base line. A given
    // point replaces it.
    EXPECT_EQ(w.backPoint.x, -1);
    EXPECT_EQ(message_globals().firstLineBottom, 501);
    // The base line mirrored about the top of the text area: 904 - 576 = 328.
    EXPECT_EQ(message_globals().layerMirrorLine, 2 * 452 - 576);
    // The upper window's base line is 190 at scale 1.
    scenario_state().currentWindow = 1;
    // LoadMessageFrame works on the current window, so currentWindow is switched first. The name
    // "*" asks for no frame.
    message_window(1).frameName = "*";
    EXPECT_FALSE(LoadMessageFrame());
    EXPECT_EQ(message_window(1).framePos.y, 190);
    EXPECT_EQ(message_window(1).textPoint.y, 190 - 15 - 90);
}

TEST_F(MessageWindowTest, APillarboxedScreenCentresTheTextInTheTexture) {
    // A 1280 x 576 back buffer with the virtual screen at 128..1152.
    shell::shell_state().view_rect = win::RECT{128, 0, 1152, 576};
    EXPECT_FALSE(LoadMessageFrame());
    const MessageWindow& w = message_window(0);
    // The text is drawn into a texture as wide as the virtual screen, so its x does not include
    // the 128 of the side bar. The wait mark and the frame are placed on the back buffer, and
    // theirs does.
    EXPECT_EQ(w.textPoint.x, 171) << "texture coordinates";
    EXPECT_EQ(w.waitMarkPoint.x, 128 + 875);
    EXPECT_EQ(w.framePos.x, 128);
}

TEST_F(MessageWindowTest, TheTextTextureIsA16BitRenderTargetWithThreePlanes) {
    ASSERT_TRUE(PrepareMessageTexture());
    MessageWindow& w = message_window(0);
    ASSERT_NE(w.textTexture, nullptr);
    EXPECT_EQ(w.textTexture->format, win::D3DFMT_R5G6B5);
    // Width right - left, height 2 x (576 - 452).
    EXPECT_EQ(w.textTexture->texture_width, 1024u);
    // The texture holds two halves of 124 rows, one above the other: the upper one for the shadow
    // plane and the lower one for the word plane.
    EXPECT_EQ(w.textTexture->texture_height, 248u);
    EXPECT_STREQ(w.textTexture->name, "MSG");
    ASSERT_TRUE(w.shadowPlane && w.maskPlane && w.wordPlane);
    EXPECT_STREQ(w.shadowPlane->name, "MSG SHADOW");
    EXPECT_STREQ(w.maskPlane->name, "MSG MASK");
    EXPECT_STREQ(w.wordPlane->name, "MSG WORD");
    // The shadow lies two pixels right of and below the words.
    EXPECT_EQ(w.shadowPlane->x, 2);
    EXPECT_EQ(w.shadowPlane->y, 454);
    EXPECT_EQ(w.wordPlane->x, 0);
    EXPECT_EQ(w.wordPlane->y, 452);
    // With a source factor of ZERO the shadow plane adds nothing of its own colour and can only
    // scale what is on the screen. The mask's destination factor darkens the ground where the mask
    // is bright. The word plane, with ONE and ONE, adds its light, so its black parts change
    // nothing.
    EXPECT_EQ(w.shadowPlane->src_blend, win::D3DBLEND_ZERO);
    EXPECT_EQ(w.maskPlane->dest_blend, win::D3DBLEND_INVSRCCOLOR);
    EXPECT_EQ(w.wordPlane->src_blend, win::D3DBLEND_ONE);
    EXPECT_EQ(w.wordPlane->dest_blend, win::D3DBLEND_ONE);
    // The word plane shows the lower half, the shadow plane the upper one: 1024 x 124 each.
    EXPECT_EQ(Extent(w.wordPlane), (std::vector<float>{1024, 124, 0.5f, 1.0f}));
    EXPECT_EQ(Extent(w.shadowPlane), (std::vector<float>{1024, 124, 0.0f, 0.5f}));
    // The render states for drawing text.
    DWORD value = 0;
    // PrepareMessageTexture leaves the device ready for drawing glyphs: no alpha test that could
    // drop their faint edge pixels, and blending by source alpha.
    device()->GetRenderState(win::D3DRS_ALPHATESTENABLE, &value);
    EXPECT_EQ(value, 0u);
    device()->GetRenderState(win::D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, DWORD(win::D3DBLEND_SRCALPHA));
}

TEST_F(MessageWindowTest, TheTextureFallsBackToTheBackBufferFormatAndFollowsTheCaps) {
    // One call fails, so the first try at the 16-bit format is refused and the second try, with
    // the back buffer's format, succeeds.
    platform::fake::D3D9().FailNext("CreateTexture", win::D3DERR_NOTAVAILABLE);
    ASSERT_TRUE(PrepareMessageTexture());
    EXPECT_EQ(message_window(0).textTexture->format, D3DApplication::Get()->params.BackBufferFormat);
    // The texture and its planes belong to the device, so they are released before the device is
    // deleted and made again with the new caps.
    ResetMessageWindows(false);

    platform::fake::D3D9().SetCapsProfile(platform::fake::kCapsPow2 | platform::fake::kCapsSquareOnly);
    D3DApplication::Delete();
    MakeDevice();
    ASSERT_TRUE(PrepareMessageTexture());
    EXPECT_EQ(message_window(0).textTexture->texture_width, 1024u);
    // The width of 1024 is already a power of two. The height of 248 has to grow to 1024 because
    // the texture must also be square.
    EXPECT_EQ(message_window(0).textTexture->texture_height, 1024u);
    // The planes still show the text area only.
    EXPECT_EQ(Extent(message_window(0).wordPlane), (std::vector<float>{1024, 124, 124.0f / 1024, 248.0f / 1024}));
    ResetMessageWindows(false);

    // This failure persists, so the fallback format fails as well. The texture pointer must stay
    // null, as that lets a later call start over once S_OK lifts the failure.
    platform::fake::D3D9().FailAlways("CreateTexture", win::D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(PrepareMessageTexture());
    EXPECT_EQ(message_window(0).textTexture, nullptr);
    platform::fake::D3D9().FailAlways("CreateTexture", S_OK);
    EXPECT_TRUE(PrepareMessageTexture()) << "the next call tries again";
}

TEST_F(MessageWindowTest, ShowHideAndTheFadeOfThePlanes) {
    ScenarioState& s = scenario_state();
    ASSERT_TRUE(PrepareMessageTexture());
    MessageWindow& w = message_window(0);
    ShowMessageWindow(false);
    // The display states are 0 for hidden, 1 for background and 2 for shown. The timer starts at
    // 0.2 and x falls from 1 to 0 with it.
    EXPECT_EQ(s.windows[0].display_state, 2);
    EXPECT_EQ(s.fadeTimer, 0.2);
    // Halfway through showing: x = 0.1 / 0.2 = 0.5, v = 127.
    s.fadeTimer = 0.1;
    UpdateMessagePlanes();
    EXPECT_EQ(w.shadowPlane->origin_x, -2.0f);
    EXPECT_EQ(w.wordPlane->origin_y, 2.0f);
    // The planes fade through their colour: 255 - 127 = 128, which is 0x80 in each channel. The
    // offsets shrink with x too, the shadow's from -4 to -2 here.
    EXPECT_EQ(w.maskPlane->color, 0xFF808080u);
    EXPECT_EQ(MessageFrameAlpha(), 127);

    // True skips the fade: the timer is 0 at once and the planes stand at x = 1.
    HideMessageWindows(true);
    EXPECT_EQ(s.windows[0].display_state, 0);
    EXPECT_EQ(s.fadeTimer, 0);
    EXPECT_EQ(w.shadowPlane->origin_x, -4.0f) << "hidden at once";
    // At x = 1 the colour is black, and black added to the screen leaves nothing to see.
    EXPECT_EQ(w.wordPlane->color, 0xFF000000u);

    // Both windows: hiding the shown current one puts both in the background.
    s.bothWindows = true;
    s.windows[1].display_state = 2;
    ShowMessageWindowNow();
    EXPECT_EQ(s.fadeTimer, 0);
    HideMessageWindows(false);
    EXPECT_EQ(s.windows[0].display_state, 1);
    EXPECT_EQ(s.windows[1].display_state, 1);
    ShowMessageWindow(false);
    EXPECT_EQ(s.windows[1].display_state, 2) << "background windows come back";
    // With a single window in use, a window left in the background does not come back. Showing the
    // current one hides it.
    s.bothWindows = false;
    s.windows[1].display_state = 1;
    ShowMessageWindow(false);
    EXPECT_EQ(s.windows[1].display_state, 0);

    // Without "AdvEffectEnable" there is no fade.
    Option("AdvEffectEnable", 0);
    HideMessageWindows(false);
    EXPECT_EQ(s.fadeTimer, 0);
}

TEST_F(MessageWindowTest, EachWindowFadesByItsOwnStateAndTheButtonsWithTheBar) {
    ScenarioState& s = scenario_state();
    // For the third row, t = 0.05 gives x = 0.25 for the shown window and int(0.75 x 255) = 191.
    // The hidden one has x = 0.75 and int(0.25 x 255) = 63. In the last row the window not shown
    // has x = 1 - 1 = 0 and is still fully visible, as its fade out has just begun.
    struct Case {
        int lower_state, upper_state, current;
        double fade_timer, bar_show;
        int lower_alpha, upper_alpha, button_alpha;
    };
    // x = t / 0.2 for a shown window, 1 - t / 0.2 otherwise; alpha int((1 - x) x 255).
    const Case cases[] = {
        {2, 0, 0, 0.0, 1.0, 255, 0, 255},
        {2, 0, 0, 0.1, 1.0, 127, 127, 127},   // x = 0.5 for both
        {0, 2, 1, 0.05, 1.0, 63, 191, 191},   // hiding 0.75, showing 0.25
        {1, 2, 1, 0.0, 0.5, 0, 255, 127},     // a background window is hidden; the bar half out
        {2, 1, 0, 0.2, 1.0, 0, 255, 0},       // just started showing
    };
    for (const Case& c : cases) {
        // The states are written directly, not through the show and hide calls, so that each row
        // of the table is met exactly.
        s.windows[0].display_state = c.lower_state;
        s.windows[1].display_state = c.upper_state;
        s.currentWindow = c.current;
        s.fadeTimer = c.fade_timer;
        message_globals().buttonBarShow = c.bar_show;
        EXPECT_EQ(MessageFrameAlpha(0), c.lower_alpha) << c.lower_state << " " << c.fade_timer;
        EXPECT_EQ(MessageFrameAlpha(1), c.upper_alpha) << c.upper_state << " " << c.fade_timer;
        // The buttons take the alpha of the current window times the part of the bar that is out:
        // 255 x 0.5 gives 127 in the fourth row.
        EXPECT_EQ(MessageButtonAlpha(), c.button_alpha) << c.current << " " << c.bar_show;
    }
}

TEST_F(MessageWindowTest, TheBackgroundIsMadeWhenDrawnTintedByTheWindowColourAndFadesWithItsWindow) {
    ScenarioState& s = scenario_state();
    PutSolid("sprite\\MsgBack.png", 64, 40, 0xFFFFFFFFu);
    // A global setting that outlives the test, so the last line puts the default back.
    shell::game_settings().WndColor = 0x80FF0000u;
    ASSERT_TRUE(PrepareMessageTexture());
    s.windows[0].line_count = 1;
    s.windows[0].display_state = 2;
    s.fadeTimer = 0.1;
    MessageWindow& w = message_window(0);
    EXPECT_EQ(w.backPlane, nullptr) << "made when the window is drawn";
    DrawMessageWindows();
    ASSERT_NE(w.backPlane, nullptr);
    // It stands on the base line at the left edge.
    EXPECT_EQ(w.backPlane->x, 0.0f);
    EXPECT_EQ(w.backPlane->y, 576.0f - 40.0f);
    // x = 0.5, v = 127: alpha 128 x (255 - 127) / 255 = 64, the colour's RGB kept.
    EXPECT_EQ(w.backPlane->color, 0x40FF0000u);
    s.fadeTimer = 0;
    UpdateMessagePlanes();
    EXPECT_EQ(w.backPlane->color, 0x80FF0000u);
    // The upper window, hidden, leaves the lower one's background alone.
    s.windows[1].display_state = 0;
    s.currentWindow = 1;
    UpdateMessagePlanes();
    EXPECT_EQ(w.backPlane->color, 0x80FF0000u);
    s.currentWindow = 0;
    // "*" takes the background away; another name is loaded at a given point.
    w.backName = "*";
    DrawMessageWindows();
    EXPECT_EQ(w.backPlane, nullptr);
    PutSolid("sprite\\other.png", 16, 16, 0xFFFFFFFFu);
    w.backName = "other.png";
    w.backPoint = win::POINT{10, 20};
    DrawMessageWindows();
    ASSERT_NE(w.backPlane, nullptr);
    EXPECT_EQ(w.backPlane->x, 10.0f);
    EXPECT_EQ(w.backPlane->y, 20.0f);
    // A missing picture leaves the window without one and is not tried every frame.
    SafeRelease(w.backPlane);
    w.backName = "missing.png";
    DrawMessageWindows();
    DrawMessageWindows();
    EXPECT_EQ(w.backPlane, nullptr);
    const std::string line = "message window: the background \"missing.png\" cannot be loaded\n";
    const std::string log = Log();
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
    // Without the default picture the window simply has none, and the log
    // says once, as information, which picture the game may give it.
    w.backName.clear();
    // backFailed keeps the name that could not be loaded and holds off further tries. Clearing it
    // makes the next draw try again.
    w.backFailed.clear();
    platform::fake::Files().Delete("\\game\\sprite\\MsgBack.png");
    // Only what is logged from here on is searched, so earlier lines cannot satisfy the check.
    const size_t logged = Log().size();
    DrawMessageWindows();
    // Cleared again so that the second draw really fails anew. The single log line is then due to
    // the message's own once-only rule and not to the skipped load.
    w.backFailed.clear();
    DrawMessageWindows();
    EXPECT_EQ(w.backPlane, nullptr);
    const std::string told = "message window: information: the game has no sprite/MsgBack.png (it is optional); "
                             "the window has no background of its own, and its text stands on the scene\n";
    const std::string after = Log().substr(logged);
    ASSERT_NE(after.find(told), std::string::npos) << after;
    EXPECT_EQ(after.find(told, after.find(told) + 1), std::string::npos) << "once";
    shell::game_settings().WndColor = shell::kDefaultWndColor;
}

TEST_F(MessageWindowTest, AFaceStandsOnTheBaseLineAndSlidesOutWithTheFade) {
    PutSolid("bmp\\face\\aki.png", 64, 128, 0xFFFF0000u);
    // The side has to be set before LoadFace, which takes it over into the window's faceRight.
    message_globals().faceSide = 1;
    // This gives the window its base line of 576, on which the face stands.
    LoadMessageFrame();
    LoadFace("aki");
    MessageWindow& w = message_window(0);
    ASSERT_NE(w.facePlane, nullptr);
    EXPECT_EQ(w.faceRight, 1);
    EXPECT_TRUE(w.facePlane->PlaneFlags & kPlaneMirrored);
    // The origin of the mirrored face is its bottom right corner, so y = 576 puts its lower edge
    // on the base line.
    EXPECT_EQ(w.facePlane->origin_x, 64);
    EXPECT_EQ(w.facePlane->origin_y, 128);
    EXPECT_EQ(peers.faces, (std::vector<std::string>{"aki"}));
    scenario_state().windows[0].display_state = 0;  // hidden: x = 1
    UpdateMessagePlanes();
    // Fully hidden, the right edge lies one picture width beyond the screen, so the face spans
    // 1024 to 1088 and is just out of view.
    EXPECT_EQ(w.facePlane->x, 1024 + 64);
    EXPECT_EQ(w.facePlane->y, 576);
    EXPECT_EQ(w.facePlane->color >> 24, 0u);
    // A face on the right moves the text two columns left.
    SetTextDrawTime(0.5);
    int counter = 0;
    uint32_t carry = 0;
    bool page = true;
    std::string text = kA;
    EXPECT_TRUE(LayoutMessageLine(nullptr, text.c_str(), &counter, &carry, &page, false, nullptr, false));
    // A line starts one column left of 171, at 149. The face takes two columns of 22 off, and
    // entry 1 stands one column after the start: 127.
    EXPECT_EQ(text_queue().entries[1].x, 149 - 44 + 22);

    // A name that cannot be loaded also drops the face shown before, so no old face stays beside
    // new text.
    LoadFace("missing");
    EXPECT_EQ(w.facePlane, nullptr);
    LoadFace("..\\..\\etc");
    EXPECT_EQ(w.facePlane, nullptr);
    LoadFace("*");
    EXPECT_EQ(w.facePlane, nullptr);
}

TEST_F(MessageWindowTest, FontsFollowTheMessageFontAndAreMadeAnewOnlyForAnotherDescription) {
    EnsureWindowFont();
    MessageWindow& w = message_window();
    ASSERT_NE(w.font, nullptr);
    EXPECT_EQ(w.font->shared->description.logfont.lfHeight, 22) << "height L";
    D3DFontDesc same = MessageFontDescription();
    // Null means that the window's present font already fits, not that making one failed.
    EXPECT_EQ(FontFor(same), nullptr);
    D3DFontDesc other = same;
    other.logfont.lfWeight = 700;
    D3DFont* made = FontFor(other);
    ASSERT_NE(made, nullptr);
    // A font made by FontFor comes with a reference that the caller has to release.
    made->Release();

    // message_font is shared by the whole program, so it is saved here and put back at the end of
    // the test.
    const D3DFontDesc saved = message_font;
    message_font.logfont.lfWeight = 700;
    ApplyMessageFont();
    EXPECT_EQ(w.font->shared->description.logfont.lfWeight, 700);
    EXPECT_EQ(w.fontDesc.logfont.lfWeight, 700);
    // The weight follows the message font, but the height stays the column width L of the layout.
    EXPECT_EQ(w.fontDesc.logfont.lfHeight, 22);
    message_font = saved;
}

TEST_F(MessageWindowTest, ButtonStatesPlayTheHoverSoundOncePerChange) {
    EXPECT_TRUE(SetButtonState(2, true, 1, false));
    EXPECT_FALSE(SetButtonState(2, true, 1, false)) << "nothing changed";
    // The last argument is part of the compared state: changing it alone counts as a change.
    EXPECT_TRUE(SetButtonState(2, true, 1, true));
    // Button 8 and state 4 lie outside the accepted ranges and are refused with false, like a call
    // that changes nothing.
    EXPECT_FALSE(SetButtonState(8, true, 1, true));
    EXPECT_FALSE(SetButtonState(0, true, 4, true));
    scenario_state().autoMode = true;
    EXPECT_TRUE(SetButtonState(1, true, 1, false)) << "AUTO while auto mode is on is silent";
    EXPECT_TRUE(SetButtonState(3, false, 1, false)) << "disabled is silent";
    scenario_state().skipMode = true;
    EXPECT_TRUE(SetButtonState(4, true, 1, false));
    // Five calls above return true, yet two sounds are played. The return value reports the change
    // and says nothing about the sound.
    EXPECT_EQ(sounds.sounds, (std::vector<std::string>{"se004", "se004"}));
    EXPECT_EQ(message_globals().buttonEnabled[3], 0);
    // Without sprites there is no bar.
    const win::RECT bar = GetButtonBarRect(false);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, 0);
    win::RECT r;
    // The result is false, so `r` is not filled in and must not be read.
    EXPECT_FALSE(GetButtonRect(0, &r, false));
}

TEST_F(MessageWindowTest, TheResetBringsBackTheStartState) {
    ScenarioState& s = scenario_state();
    ASSERT_TRUE(PrepareMessageTexture());
    // Each value is moved away from its start value first, since a reset that did nothing would
    // otherwise pass.
    s.currentWindow = 1;
    s.bothWindows = true;
    message_globals().faceSide = 1;
    message_window(0).textColor = 0xFF00FF00u;
    message_window(0).pendingTexts.push_back("x");
    s.windows[0].display_state = 2;
    SetWaitMarkWaiting(true);
    ResetMessageWindows(true);
    EXPECT_EQ(s.currentWindow, 0);
    EXPECT_FALSE(s.bothWindows);
    EXPECT_EQ(message_globals().faceSide, 0);
    const MessageWindow& w = message_window(0);
    EXPECT_EQ(w.textTexture, nullptr);
    EXPECT_EQ(w.wordPlane, nullptr);
    EXPECT_EQ(w.textColor, 0xFFFFFFFFu);
    EXPECT_TRUE(w.pendingTexts.empty());
    EXPECT_EQ(w.backPoint.x, -1);
    EXPECT_EQ(w.fontDesc.logfont.lfHeight, 22);
    EXPECT_EQ(s.windows[0].display_state, 0);
    // -1, not 0, is the start value of the line count.
    EXPECT_EQ(s.windows[0].line_count, -1);
    EXPECT_EQ(message_globals().waitState, 0u);
}

TEST_F(MessageWindowTest, WithoutAMarkSpriteTheWaitGlyphIsDrawnWhenWaiting) {
    LoadMessageFrame();
    // The font is made before the calls are cleared, so that any drawing done for it is not
    // counted as the mark's.
    Font();
    platform::fake::D3D9().ClearCalls();
    DrawWaitMark();
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 0) << "not waiting";
    SetWaitMarkWaiting(true);
    DrawWaitMark();
    // The two kinds of draw call are added up, so the test does not depend on which one the glyph
    // uses.
    EXPECT_GT(Calls("DrawPrimitiveUP") + Calls("DrawPrimitive"), 0);
    // Off: nothing at all.
    platform::fake::D3D9().ClearCalls();
    message_globals().waitMarkOn = 0;
    DrawWaitMark();
    EXPECT_EQ(Calls("DrawPrimitiveUP") + Calls("DrawPrimitive"), 0);
}

}  // namespace
