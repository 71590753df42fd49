// The grid menu's drawing on the fake device: the order of frame, bars,
// arrows, cursor, items and headers, the clip by scissor or viewport, the
// callbacks around the drawing; the appearances' geometry (draw parameter,
// image, cursor pulse, nine-slice frame with the "mainFrame" data, scroll
// thumb); the default item drawer and balloon.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/system/state_reset.h"
#include "foundation/system/log.h"
#include "media/text/d3d_font.h"
#include "tests/support/fake_platform.h"
#include "tests/ui/ui_fixture.h"
#include "ui/menu2_draw.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"

using namespace menu2;

namespace {

using Journal = std::vector<std::string>;

// Draws grid menus on the fake device and compares what reaches it with exact expected values. For
// whole menus, recording appearances and an item callback append lines to one shared journal, so a
// single DrawFrame gives the order of the layers, the item positions and the clip in force. The
// recording frame also runs the standard drawing, while the other recorders only write their line.
// The appearance tests work without a menu: they set sizes, rebuild, draw, and then read vertices
// from the device calls the fake has kept.
class RecordingFrame : public CStandardFrameAppearance {
public:
    explicit RecordingFrame(Journal* j) : CStandardFrameAppearance(0, 0), journal(j) {}
    void Draw(const SAppearanceParam& p) override {
        journal->push_back("frame");
        CStandardFrameAppearance::Draw(p);
    }
    Journal* journal;
};

// The axis in the journal is 0 for the vertical bar and 1 for the horizontal one. Nothing is
// drawn, so this recorder leaves no device calls.
class RecordingBar : public CStandardScrollBarAppearance {
public:
    RecordingBar(int axis, Journal* j) : CStandardScrollBarAppearance(axis, 0), journal(j) {}
    void Draw(const SAppearanceParam&) override { journal->push_back("bar " + std::to_string(axis)); }
    Journal* journal;
};

// The number written is the arrow's kind. Kinds 0 and 2 are the vertical pair: 2 appears when the
// cursor can only move down, and 0 joins it when the menu wraps vertically.
class RecordingButton : public CStandardButtonAppearance {
public:
    RecordingButton(int k, Journal* j) : CStandardButtonAppearance(k), journal(j) {}
    void Draw(const SAppearanceParam&) override { journal->push_back("arrow " + std::to_string(kind)); }
    Journal* journal;
};

class RecordingCursor : public CStandardCursorAppearance {
public:
    explicit RecordingCursor(Journal* j) : journal(j) {}
    void Draw(const SAppearanceParam& p) override {
        journal->push_back("cursor " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    Journal* journal;
};

class MenuDrawTest : public uitest::UiTest {
protected:
    // The base fixture goes first because the rest builds on its fake platform. The widget
    // registry and the cached "mainFrame" values outlive a single test, so both are reset here.
    // Six white 16 x 16 pictures stand ready for the frame, bar and arrow skins; a test that needs
    // other sizes overwrites them.
    void SetUp() override {
        UiTest::SetUp();
        shell::reset_game_settings();
        menu2::install_input_services({});
        GetWidgetRegistry() = CWidgets{};
        ResetMainFrameForTests();
        for (int k = 0; k < 6; ++k) PutSolid("bmp\\frame" + std::to_string(k) + ".png", 16, 16, 0xFFFFFFFFu);
    }
    // The menus are released first, then the balloons. After that the registry has to be empty and
    // no instance may be alive, so a test that keeps a menu pointer elsewhere fails here.
    void TearDown() override {
        menus.clear();
        GetWidgetRegistry().DropBalloons();
        EXPECT_TRUE(GetWidgetRegistry().empty());
        EXPECT_EQ(LiveInstanceCount(), 0);
        ResetMainFrameForTests();
        UiTest::TearDown();
    }

    // A menu at (100, 50) of 200 x 96 (four rows of 24 visible) holding
    // `rows` items "item0"... in one column.
    CMenu2* Menu(int rows, bool with_font = true) {
        // The fixture's list shares ownership of the menu, so the raw pointer returned stays valid
        // until teardown. Without GetFont the menu has no font, and then neither its cursor nor
        // its items are drawn.
        Menu2Ptr m = NewMenu2(Float2{100, 50}, Float2{200, 96}, nullptr);
        if (with_font) m->GetFont();
        m->SetCurrentGroup(0);
        for (int i = 0; i < rows; ++i)
            m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("item" + std::to_string(i)));
        menus.push_back(m);
        // A new menu has to be sorted into the registry's order before DrawFrame is called.
        GetWidgetRegistry().RefreshOrder();
        return m.get();
    }
    // Every decoration records its drawing into the journal.
    void Record(CMenu2& m) {
        m.frame_appearance = std::make_shared<RecordingFrame>(&journal);
        for (int a = 0; a < 2; ++a) m.scroll_bars[a].appearance = std::make_shared<RecordingBar>(a, &journal);
        for (int k = 0; k < 4; ++k) m.arrows[k].appearance = std::make_shared<RecordingButton>(k, &journal);
        m.SetCursorAppearance(std::make_shared<RecordingCursor>(&journal));
        m.dirty |= MENU_DIRTY_FRAME | MENU_DIRTY_DECORATIONS;
    }
    // What clips the drawing now: "scissor l,t,r,b", "viewport x,y,w,h" or "none".
    std::string Clip() {
        IDirect3DDevice9* d = device();
        DWORD on = 0;
        d->GetRenderState(D3DRS_SCISSORTESTENABLE, &on);
        if (on) {
            RECT r{};
            d->GetScissorRect(&r);
            return "scissor " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                   "," + std::to_string(r.bottom);
        }
        D3DVIEWPORT9 vp{};
        d->GetViewport(&vp);
        if (vp.X == 0 && vp.Y == 0 && vp.Width == full.Width && vp.Height == full.Height) return "none";
        return "viewport " + std::to_string(vp.X) + "," + std::to_string(vp.Y) + "," + std::to_string(vp.Width) + "," +
               std::to_string(vp.Height);
    }
    // The lambda runs in the middle of the menu's drawing, so Clip reports the state in force for
    // that very item. Positions are cut to whole pixels. The menu must not draw after the fixture
    // is gone, since the lambda keeps a pointer to it.
    void RecordItems(CMenu2& m) {
        m.ItemDraw = [this](const CMenu2&, const CMenu2Item::SDrawParam& p) {
            journal.push_back("item " + std::to_string(p.column) + "," + std::to_string(p.row) + " s" +
                              std::to_string(p.state) + " at " + std::to_string(int(p.x)) + "," +
                              std::to_string(int(p.y)) + " " + Clip());
        };
    }
    // Ten rows of 24 in a height of 96 leave rows 0 to 3 visible, at y 50, 74, 98 and 122. The
    // rows overflow only vertically, so bar 1 and arrows 1 and 3 do not appear.
    void DrawOrderAndClip(const std::string& clip) {
        device()->GetViewport(&full);
        CMenu2* m = Menu(10);
        m->SetWrap(false, true);  // the cursor can only move down, yet both vertical arrows show
        Record(*m);
        RecordItems(*m);
        int posts = 0;
        m->OnPostDraw = [&](const CMenu2&) { ++posts; };
        journal.clear();
        GetWidgetRegistry().DrawFrame();
        const Journal expected = {"frame",
                                  "bar 0",
                                  "arrow 0",
                                  "arrow 2",
                                  "cursor 100,50",
                                  "item 0,0 s0 at 100,50 " + clip,
                                  "item 0,1 s0 at 100,74 " + clip,
                                  "item 0,2 s0 at 100,98 " + clip,
                                  "item 0,3 s0 at 100,122 " + clip};
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(posts, 1);
        // The clip set for the items must not leak into later drawing, so both the scissor test
        // and the viewport have to be as they were.
        EXPECT_EQ(Clip(), "none");  // everything put back
    }

    std::vector<Menu2Ptr> menus;
    Journal journal;
    D3DVIEWPORT9 full{};
};

class MenuDrawNoScissorTest : public MenuDrawTest {
protected:
    // The profile is chosen in the constructor because gtest runs that before SetUp, where the
    // base fixture prepares the device.
    MenuDrawNoScissorTest() { caps_profile_ = platform::fake::kCapsNoScissor; }
};

// ---------------------------------------------------------------- the menu's drawing

TEST_F(MenuDrawTest, LayersComeInOrderAndItemsAreClippedByTheScissor) {
    // A scissor is given by its edges: 100 + 200 = 300 and 50 + 96 = 146. The viewport test below
    // describes the same area by position and size.
    DrawOrderAndClip("scissor 100,50,300,146");
}

TEST_F(MenuDrawNoScissorTest, WithoutAScissorTheItemsAreClippedByAViewport) {
    DrawOrderAndClip("viewport 100,50,200,96");
}

TEST_F(MenuDrawTest, HeadersDrawAfterTheItemsInTheirOwnClip) {
    device()->GetViewport(&full);
    Menu2Ptr m = NewMenu2(Float2{100, 50}, Float2{200, 72}, nullptr);
    menus.push_back(m);
    m->GetFont();
    m->SetColumnCount(2);
    m->SetColumnHeader(CMenu2Item("A"), 0);
    m->SetColumnHeader(CMenu2Item("B"), 1);
    // Group -1 holds the row labels, and row -1 stands for the column headers. That is why the
    // journal shows "item -1,0" for the label and "item 0,-1" for the first header.
    m->SetCurrentGroup(-1);
    m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("r"));
    for (int g = 0; g < 2; ++g) {
        m->SetCurrentGroup(g);
        m->CurrentGroupItems().insert(m->ItemsEndForInsert(), CMenu2Item("x"));
    }
    // The labels leave 200 - 50 = 150 pixels for two columns, 75 each, and the header leaves 72 -
    // 24 = 48 for the rows. The cells therefore clip to 150..300 by 74..122. The size is written
    // directly, so the layout has to be marked dirty by hand.
    m->item_size = Float2{50, 24};  // labels 50 wide, headers 24 high
    m->dirty |= MENU_DIRTY_LAYOUT;
    GetWidgetRegistry().RefreshOrder();
    RecordItems(*m);
    // Only item lines are wanted in this journal. The decorations have no recorders here, and the
    // cursor is switched off.
    m->show_cursor = 0;
    journal.clear();
    GetWidgetRegistry().DrawFrame();
    // Cells of 75 x 24 from (150, 74); labels at x 100, headers at y 50.
    const Journal expected = {"item 0,0 s0 at 150,74 scissor 150,74,300,122",
                              "item 1,0 s0 at 225,74 scissor 150,74,300,122",
                              "item -1,0 s0 at 100,74 scissor 100,74,150,122",
                              "item 0,-1 s0 at 150,50 scissor 150,50,300,74",
                              "item 1,-1 s0 at 225,50 scissor 150,50,300,74"};
    EXPECT_EQ(journal, expected);
}

TEST_F(MenuDrawTest, PreDrawReturningFalseLeavesTheMenuUndrawn) {
    CMenu2* m = Menu(3);
    Record(*m);
    RecordItems(*m);
    int pre = 0, post = 0;
    // The comma expression counts the call and then returns false. That stops the whole menu,
    // decorations included, and the callback after the drawing is not made either.
    m->OnPreDraw = [&](const CMenu2&) { return ++pre, false; };
    m->OnPostDraw = [&](const CMenu2&) { ++post; };
    journal.clear();
    GetWidgetRegistry().DrawFrame();
    EXPECT_EQ(pre, 1);
    EXPECT_EQ(post, 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(MenuDrawTest, WithoutAFontOnlyTheDecorationsDraw) {
    CMenu2* m = Menu(10, false);
    Record(*m);
    RecordItems(*m);
    journal.clear();
    GetWidgetRegistry().DrawFrame();
    // Vertical wrapping is not switched on here and the cursor is on the first row, so only the
    // arrow of kind 2 shows. The item callback is set but not reached without a font.
    EXPECT_EQ(journal, (Journal{"frame", "bar 0", "arrow 2"}));
}

TEST_F(MenuDrawTest, AnInactiveMenuDrawsGreyItemsAndNoArrows) {
    CMenu2* low = Menu(10);
    CMenu2* top = Menu(1);
    // Raising the second menu to a layer of its own takes the activity away from the first one.
    // The order is refreshed so that the active flags are up to date before they are checked.
    top->RaiseToNewLayer();
    GetWidgetRegistry().RefreshOrder();
    ASSERT_FALSE(low->active);
    Record(*low);
    RecordItems(*low);
    low->OnPreDraw = [](const CMenu2&) { return true; };
    journal.clear();
    // The lower menu is drawn directly and not through DrawFrame, so the journal holds the lines
    // of this menu alone.
    low->Draw();
    ASSERT_GE(journal.size(), 4u);
    EXPECT_EQ(journal[0], "frame");
    EXPECT_EQ(journal[1], "bar 0");  // no arrows
    EXPECT_EQ(journal[2], "cursor 100,50");
    // The first eleven characters are exactly "item 0,0 s2": column, row and state 2, which an
    // inactive menu gives its items. The position and clip behind them are left out of the
    // comparison.
    EXPECT_EQ(journal[3].substr(0, 11), "item 0,0 s2");
    // The default drawer uses the third colour.
    CMenu2Item::SDrawParam p;
    p.font = low->font.get();
    p.item = low->GetItem(GridT{0, 0});
    p.state = 2;
    CMenu2Item::CDefaultDraw(*low, p);
    EXPECT_EQ(p.font->color, 0xFF7F7F7Fu);
}

TEST_F(MenuDrawTest, ActivationAndFocusInvalidateTheCursorAndDropThePress) {
    CMenu2* m = Menu(3);
    std::vector<std::string> heard;
    m->OnActive = [&](CMenu2&, bool on) { heard.push_back(on ? "active" : "inactive"); };
    m->OnFocus = [&](CMenu2&, bool on) { heard.push_back(on ? "focus" : "blur"); };
    // Validate clears the dirty bits first, so a bit found set afterwards comes from the call
    // under test. The press is put in by hand for the same reason, and again before the second
    // call.
    m->Validate();
    m->press = std::make_unique<SPressInfo>();
    m->SetFocus(false);
    EXPECT_FALSE(m->press);
    EXPECT_EQ(m->focused, 0);
    EXPECT_TRUE(m->dirty & MENU_DIRTY_CURSOR);
    m->Validate();
    m->press = std::make_unique<SPressInfo>();
    m->SetActive(false);
    EXPECT_FALSE(m->press);
    // Comparing with the whole mask demands that each of its bits is set; a plain truth test would
    // pass with just one.
    EXPECT_EQ(m->dirty & 0x4000F30u, 0x4000F30u);
    EXPECT_EQ(heard, (std::vector<std::string>{"blur", "inactive"}));
}

// ---------------------------------------------------------------- appearances

TEST_F(MenuDrawTest, TheDrawParameterTransformsAndFadesColours) {
    SAppearanceParam p;
    EXPECT_EQ(p.TransformRect(1, 2, 3, 4), (FloatRect{1, 2, 3, 4}));
    p.x = 10, p.y = 20, p.scale = 2;
    // The parameter keeps its computed transform in matrix after the first use. Whoever changes x,
    // y or scale later must set it to null, or the old transform stays in force. With the new
    // values 1 becomes 1 * 2 + 10 = 12 and 2 becomes 2 * 2 + 20 = 24.
    p.matrix = nullptr;
    EXPECT_EQ(p.TransformRect(1, 2, 3, 4), (FloatRect{12, 24, 16, 28}));
    p.opacity = 0.5f;
    EXPECT_EQ(p.ApplyOpacity(0xFF112233u), 0x80112233u);  // 127.5 rounds up
    p.opacity = 0;
    EXPECT_EQ(p.ApplyOpacity(0xFF112233u), 0x00112233u);
    p.opacity = 1;
    // Opacity scales the colour's own alpha and does not replace it, so 0x7F stays 0x7F at full
    // opacity. The three colour bytes are left as they are even at opacity 0.
    EXPECT_EQ(p.ApplyOpacity(0x7F112233u), 0x7F112233u);
    // A copy computes its own transform.
    SAppearanceParam q = p;
    q.x = 0;
    q.matrix = nullptr;
    EXPECT_EQ(q.TransformRect(1, 2, 3, 4), (FloatRect{2, 24, 6, 28}));
    // The original was not reset after the copy was changed, and it still gives its own result, so
    // the two do not share one transform.
    EXPECT_EQ(p.TransformRect(1, 2, 3, 4), (FloatRect{12, 24, 16, 28}));
}

// Reads vertex k of a recorded user-pointer draw.
template <class V>
V VertexOf(const platform::fake::D3DCall& c, int k) {
    V v{};
    // The call's data is a plain run of bytes, so the vertex is copied out and not read through a
    // cast pointer. The index is not checked: the caller has to make sure that k lies inside the
    // recorded data.
    std::memcpy(&v, c.data.data() + size_t(k) * sizeof(V), sizeof(V));
    return v;
}

// Returns copies, so the result stays usable after ClearCalls empties the fake's own list. The
// calls keep the order in which they were made.
std::vector<platform::fake::D3DCall> DrawsOf(const std::string& name) {
    std::vector<platform::fake::D3DCall> out;
    for (const auto& c : platform::fake::D3D9().calls())
        if (c.name == name) out.push_back(c);
    return out;
}

TEST_F(MenuDrawTest, AnImageCoversExactlyItsPixels) {
    CImageAppearance image(GetSkinTexture(0));
    image.SetSource(0, 0, 16, 16);
    image.dx = 10, image.dy = 20;
    image.RebuildIfDirty();
    // Whatever the setup and the rebuild sent to the device is dropped, so the list holds only
    // what Draw does.
    platform::fake::D3D9().ClearCalls();
    image.Draw(SAppearanceParam{});
    const auto draws = DrawsOf("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].data.size(), 4 * sizeof(TexturedVertex));
    const TexturedVertex a = VertexOf<TexturedVertex>(draws[0], 0), c = VertexOf<TexturedVertex>(draws[0], 2);
    // Direct3D 9 places pixel centres on whole coordinates, so the quad is moved by half a pixel
    // to match texels with pixels. A picture 16 wide at x 10 runs from 9.5 to 25.5, and at y 20
    // from 19.5 to 35.5.
    EXPECT_EQ(a.x, 9.5f);
    EXPECT_EQ(a.y, 19.5f);
    EXPECT_EQ(c.x, 25.5f);
    EXPECT_EQ(c.y, 35.5f);
    EXPECT_EQ(a.u, 0.0f);
    EXPECT_EQ(c.u, 1.0f);
    EXPECT_EQ(a.color, 0xFFFFFFFFu);
}

TEST_F(MenuDrawTest, TheCursorPulsesWithTheSineOfTwiceItsTime) {
    auto cursor = MakeStandardCursor();
    cursor->width = 40, cursor->height = 24;
    cursor->RebuildIfDirty();
    cursor->Restart();
    IDirect3DDevice9* d = device();
    // The blend mode is set to a known value first, so the check at the end of each case shows
    // that Draw puts it back, also when it draws nothing.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Case {
        int index;
        double t;
        int draws;
        uint32_t alpha;
    } cases[] = {
        {0, 0.0, 0, 0},                       // fades in from nothing
        {0, 3.14159265358979 / 4, 1, 0xFF},   // fully visible
        {0, 3.14159265358979 / 2, 0, 0},      // gone again
        {0, 3.14159265358979 / 12, 1, 0x7F},  // |sin(pi/6)| = 0.5 -> 127
        {1, 3.14159265358979 / 4, 0, 0},      // unfocused: alpha 0 by default
        {2, 3.14159265358979 / 4, 0, 0},      // inactive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        cursor->color_index = c.index;
        // Restart sets the time back to 0. Without it the times of the cases would add up.
        cursor->Restart();
        cursor->Advance(c.t);
        platform::fake::D3D9().ClearCalls();
        cursor->Draw(SAppearanceParam{});
        const auto draws = DrawsOf("DrawPrimitiveUP");
        ASSERT_EQ(int(draws.size()), c.draws);
        if (c.draws) {
            const ColoredVertex v = VertexOf<ColoredVertex>(draws[0], 2);
            EXPECT_EQ(v.color >> 24, c.alpha);
            EXPECT_EQ(v.color & 0xFFFFFF, 0x0000A0u);
            // Vertex 2 is the corner opposite the origin: 40 - 0.5 and 24 - 0.5.
            EXPECT_EQ(v.x, 39.5f);
            EXPECT_EQ(v.y, 23.5f);
        }
        DWORD blend = 0;
        d->GetRenderState(D3DRS_DESTBLEND, &blend);
        EXPECT_EQ(blend, DWORD(D3DBLEND_INVSRCALPHA));
    }
}

TEST_F(MenuDrawTest, MainFrameOfAnyOtherSizeThan64BytesIsAllZeroAndLogged) {
    foundation::reset_state("foundation.log");
    set_logging_enabled(1);
    // The sizes are one byte short, exact and one byte too long. The data is read as sixteen
    // 32-bit values only if the size fits exactly; in the other cases even values that are wholly
    // present, such as the first, come out as 0.
    for (int size : {63, 64, 65}) {
        SCOPED_TRACE(size);
        // The log is emptied on each pass, because the message of an earlier size would otherwise
        // still be found.
        platform::fake::Files().WriteFile(get_log_path(), "");
        ResetMainFrameForTests();
        std::string bytes(size_t(size), '\0');
        bytes[0] = 5;                    // edge width
        bytes[8] = 3;                    // margin left
        bytes[60] = char(0xFE), bytes[61] = char(0xFF), bytes[62] = char(0xFF);
        // The last four bytes FE FF FF FF are -2 as a little-endian signed number. The shortest
        // file has no byte 63, hence the condition.
        if (size > 63) bytes[63] = char(0xFF);  // right arrow y = -2
        platform::fake::Files().WriteFile("\\game\\data\\mainFrame.dat", bytes);
        const int32_t* mf = GetMainFrame();
        const bool kept = size == 64;
        EXPECT_EQ(mf[MF_EDGE_X], kept ? 5 : 0);
        EXPECT_EQ(mf[MF_MARGIN_LEFT], kept ? 3 : 0);
        EXPECT_EQ(mf[MF_RIGHT_Y], kept ? -2 : 0);
        const std::string log = testsupport::LogText();
        const std::string line = "error: mainFrame size error. 64 != " + std::to_string(size);
        EXPECT_EQ(log.find(line) != std::string::npos, !kept) << log;
    }
}

// A game without "mainFrame.dat" is told so once, as information, by the
// menus and by the framed windows alike, and every value is 0.
TEST_F(MenuDrawTest, AMissingMainFrameIsSaidOnceAsInformation) {
    foundation::reset_state("foundation.log");
    set_logging_enabled(1);
    platform::fake::Files().WriteFile(get_log_path(), "");
    platform::fake::Files().Delete("\\game\\data\\mainFrame.dat");
    ResetMainFrameForTests();
    const int32_t* mf = GetMainFrame();
    EXPECT_EQ(mf[MF_EDGE_X], 0);
    EXPECT_EQ(mf[MF_MARGIN_LEFT], 0);
    // The second reset makes GetMainFrame look for the file again. The message must not come a
    // second time even so.
    ResetMainFrameForTests();
    GetMainFrame();
    const std::string log = testsupport::LogText();
    const std::string line = "menus: information: the game has no data/mainFrame.dat (it is optional); the menus' "
                             "frame takes the sizes of its pictures (bmp/frame0.png to frame5.png)\n";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "once\n" << log;
}

TEST_F(MenuDrawTest, FrameSlicesFollowTheEdgeSizeAndTheMargins) {
    // The pictures from SetUp are replaced by larger ones before the frame is made. With no edge
    // width given, half the picture becomes the edge: 32 / 2 = 16.
    for (int k = 0; k < 4; ++k) PutSolid("bmp\\frame" + std::to_string(k) + ".png", 32, 32, 0xFFFFFFFFu);
    auto frame = MakeStandardFrame();
    ASSERT_EQ(frame->scale, 1.0f);
    frame->SetSize(100, 50);
    frame->RebuildIfDirty();
    // Edge width 0 with a 32 x 32 corner image: 16 x 16 corners, 16 wide sides.
    ASSERT_EQ(frame->parts[3].vertices.size(), 16u);
    const TexturedVertex* c = frame->parts[3].vertices.data();
    EXPECT_EQ(c[0].x, -16.5f);
    EXPECT_EQ(c[0].y, -16.5f);
    EXPECT_EQ(c[2].x, -0.5f);
    EXPECT_EQ(c[2].y, -0.5f);
    EXPECT_EQ(c[2].u, 0.5f);  // a quarter of the image
    // Vertices 12 to 15 are the bottom right corner. It starts at 100 - 0.5 and ends at 100 + 16 -
    // 0.5 = 115.5, and its lower edge is at 50 + 16 - 0.5 = 65.5.
    EXPECT_EQ(c[12].x, 99.5f);
    EXPECT_EQ(c[14].x, 115.5f);
    EXPECT_EQ(c[14].y, 65.5f);
    const TexturedVertex* side = frame->parts[1].vertices.data();
    ASSERT_EQ(frame->parts[1].vertices.size(), 8u);
    EXPECT_EQ(side[0].x, -16.5f);
    EXPECT_EQ(side[1].x, -0.5f);
    EXPECT_EQ(side[0].y, 0.5f);   // the first row is left to the centre
    EXPECT_EQ(side[2].y, 49.5f);
    float in[4];
    frame->GetInsets(in);
    // An inset is the edge less the margin, and the left and top ones lose one pixel more: 16 - 0
    // - 1 = 15 on the left, but 16 on the right. With margins of 16 they become -1 and 0.
    EXPECT_EQ(in[0], 15.0f);
    EXPECT_EQ(in[2], 16.0f);

    // Margins equal to the edge: the centre stops at the frame rectangle.
    frame->margin_left = frame->margin_top = frame->margin_right = frame->margin_bottom = 16;
    frame->GetInsets(in);
    EXPECT_EQ(in[0], -1.0f);
    EXPECT_EQ(in[1], -1.0f);
    EXPECT_EQ(in[2], 0.0f);
    EXPECT_EQ(in[3], 0.0f);
    SAppearanceParam at;
    at.x = 10, at.y = 20;
    // The outer rectangle grows by the insets. An inset of -1 moves left and top inwards, from 10
    // to 11 and from 20 to 21, while right and bottom stay at 10 + 100 and 20 + 50.
    EXPECT_EQ(frame->GetOuterRect(at), (FloatRect{11, 21, 110, 70}));
    EXPECT_EQ(frame->GetInnerRect(at), (FloatRect{10, 20, 110, 70}));

    // A frame of zero width: no centre, no top or bottom pieces.
    frame->SetSize(0, 50);
    frame->RebuildIfDirty();
    EXPECT_TRUE(frame->parts[0].vertices.empty());
    EXPECT_TRUE(frame->parts[2].vertices.empty());
    EXPECT_EQ(frame->parts[1].vertices.size(), 8u);

    // Drawing: the four parts in order, sampling wraps and comes back.
    frame->SetSize(100, 50);
    frame->RebuildIfDirty();
    // Clamping is set beforehand, because the frame needs wrapping for its repeated pieces;
    // finding clamping again afterwards shows that the old mode was restored.
    device()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    platform::fake::D3D9().ClearCalls();
    frame->Draw(SAppearanceParam{});
    EXPECT_EQ(DrawsOf("DrawIndexedPrimitiveUP").size(), 4u);
    DWORD mode = 0;
    device()->GetSamplerState(0, D3DSAMP_ADDRESSU, &mode);
    EXPECT_EQ(mode, DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(MenuDrawTest, TheScrollThumbSpansItsShareOfTheBar) {
    // "frame4" is 16 x 16: thickness 8, caps of 4; centre line -2.
    CStandardScrollBarAppearance bar(0, 0);
    bar.SetLength(100);
    bar.SetRange(0, 1000);
    bar.SetPageRatio(1);
    bar.SetPosition(0);
    const SAppearanceParam at;
    // The thumb reaches past the bar by one cap of 4 at each end, so a full page over a length of
    // 100 gives -4 to 104. Across, it lies 4 to either side of the centre line -2. The rectangle
    // is correct even before the first rebuild.
    EXPECT_EQ(bar.GetThumbRect(at), (FloatRect{-6, -4, 2, 104}));
    bar.RebuildIfDirty();
    EXPECT_EQ(bar.quad_count, 3);
    EXPECT_EQ(bar.positions[0][1], -0.5f);   // the body from the start...
    EXPECT_EQ(bar.positions[2][1], 99.5f);   // ...to the end
    // At the maximum the thumb ends where the bar ends.
    bar.SetPageRatio(0.5f);
    bar.SetPosition(1000);
    // Half a page is a body of 50. At the maximum it covers 50 to 100, and with the caps 46 to
    // 104. The track before it ends at 46, where the thumb begins, so a point belongs to one or
    // the other.
    EXPECT_EQ(bar.GetThumbRect(at), (FloatRect{-6, 46, 2, 104}));
    EXPECT_EQ(bar.GetTrackBeforeRect(at), (FloatRect{-8, -2, 4, 46}));
    EXPECT_TRUE(bar.HitThumb(0, 46, at));
    EXPECT_FALSE(bar.HitThumb(2, 50, at));  // right edge exclusive
    EXPECT_TRUE(bar.HitTrackBefore(0, 10, at));
    // A horizontal bar: the same geometry turned by -90 degrees.
    CStandardScrollBarAppearance across(1, 0);
    across.SetLength(100);
    across.SetRange(0, 1000);
    across.SetPageRatio(1);
    // The turn maps (x, y) to (y, -x). The thumb's x range -6..2 becomes the y range -2..6, and
    // its y range -4..104 becomes the x range. The placement is added after the turn: -4 + 10 = 6
    // and -2 + 300 = 298.
    EXPECT_EQ(across.GetThumbRect(at), (FloatRect{-4, -2, 104, 6}));
    SAppearanceParam placed;
    placed.x = 10, placed.y = 300;
    EXPECT_EQ(across.GetThumbRect(placed), (FloatRect{6, 298, 114, 306}));
}

// ---------------------------------------------------------------- default drawer and balloon

TEST_F(MenuDrawTest, TheDefaultDrawerAlignsAndMeasuresOnlyWhenNeeded) {
    CMenu2* m = Menu(0);
    CMenu2Item wide("abcdefghijkl", "", 0x10000);  // centred, 120 pixels of text
    CMenu2Item::SDrawParam p;
    p.font = m->font.get();
    p.item = &wide;
    p.x = 10, p.y = 20, p.width = 100, p.height = 24;
    CMenu2Item::CDefaultDraw(*m, p);
    ASSERT_TRUE(wide.measure);
    // The text is 120 wide in a cell of 100, so the offset is (100 - 120) / 2 = -10. After the
    // cell grows to 200, the same item must get a new offset, (200 - 120) / 2 = 40.
    EXPECT_EQ(wide.measure->offset_x, -10.0f);  // overhangs both sides equally
    p.width = 200;
    CMenu2Item::CDefaultDraw(*m, p);
    EXPECT_EQ(wide.measure->offset_x, 40.0f);
    CMenu2Item right("abc", "", 0x20000 | 0x200000);  // right, bottom
    p.item = &right;
    CMenu2Item::CDefaultDraw(*m, p);
    // Three characters take 30 pixels in this font, so right alignment gives 200 - 30 = 170.
    EXPECT_EQ(right.measure->offset_x, 170.0f);
    CMenu2Item top_left("abc", "", 0x100000);
    p.item = &top_left;
    CMenu2Item::CDefaultDraw(*m, p);
    // Text at the top left needs no offset, so its size is not worked out and measure stays empty.
    EXPECT_FALSE(top_left.measure);  // never measured
    EXPECT_EQ(p.font->color, 0xFFFFFFFFu);
}

TEST_F(MenuDrawTest, TheDefaultBalloonIsAnchoredInTheUpperPartOfTheItem) {
    shell::game_settings().BalloonEnable = 1;
    CMenu2* m = Menu(0);
    CMenu2Item item("a", "help text");
    CMenu2Item::SBalloonParam p{&item, 0, 100, 200, 40, 10};
    const unsigned id = CMenu2Item::CDefaultBalloon(*m, p);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(GetWidgetRegistry().balloon_request);
    // The anchor is the middle of the item's width, 100 + 40 / 2 = 120. Down the item it is 5 for
    // a height of 10, which is half; for a height of 60 half would be 30, but the offset is only
    // 16.
    EXPECT_EQ(GetWidgetRegistry().balloon_request->x, 120.0f);
    EXPECT_EQ(GetWidgetRegistry().balloon_request->y, 205.0f);
    p.height = 60;
    CMenu2Item::CDefaultBalloon(*m, p);
    EXPECT_EQ(GetWidgetRegistry().balloon_request->y, 216.0f);
    CMenu2Item silent("a");
    p.item = &silent;
    // An item without help text asks for no balloon, and the id 0 tells the caller so.
    EXPECT_EQ(CMenu2Item::CDefaultBalloon(*m, p), 0u);
}

}  // namespace

namespace {

// A new menu's cursor takes the cell size before its first rebuild, so the
// first frame shows it (it used to keep the size 0 until a later layout).
TEST_F(MenuDrawTest, ANewCursorTakesTheCellSize) {
    CMenu2* m = Menu(3);
    // The cell is as wide as the single column, 200, and one row of 24 high. Validate hands this
    // size to the cursor, and the rebuild below turns it into corner positions, again half a pixel
    // less.
    m->Validate();
    EXPECT_EQ(m->cursor_appearance->width, 200.0f);
    EXPECT_EQ(m->cursor_appearance->height, 24.0f);
    m->cursor_appearance->RebuildIfDirty();
    EXPECT_EQ(m->cursor_appearance->positions[2][0], 199.5f);
    EXPECT_EQ(m->cursor_appearance->positions[2][1], 23.5f);
}

}  // namespace
