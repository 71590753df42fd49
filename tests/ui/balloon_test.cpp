// Speech balloons: placement from the anchor, clamping into the virtual
// screen while drawn, line splitting that steps double-byte characters whole,
// and the width of text balloons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/support/fake_platform.h"
#include "tests/ui/ui_fixture.h"
#include "ui/balloon.h"

namespace {

using namespace uitest;

struct BalloonEvents {
    std::vector<int> events;
    POINT origin{};
    int refuse = -1;  // the event answered non-zero
    static int Callback(CBalloon*, int event, intptr_t argument, void* user) {
        auto* self = static_cast<BalloonEvents*>(user);
        self->events.push_back(event);
        if (event == 2) self->origin = *reinterpret_cast<POINT*>(argument);
        return event == self->refuse ? 1 : 0;
    }
};

using Balloons = UiTest;

TEST_F(Balloons, PlainBalloonsArePlacedAboveOrBelowTheAnchorOrCentredWhenCompact) {
    // Cells of the 64 x 64 image are 16 x 16; a plain frame takes three cell rows.
    struct Case {
        int x, y;
        unsigned flags;
        int no_tail;
        RECT want;
    } cases[] = {
        {500, 300, 0, 0, {434, 196, 566, 284}},                      // above: y - H - qh
        {500, 300, 0, 1, {434, 228, 566, 316}},                      // no tail: y - H + qh
        {500, 50, 0, 0, {434, 51, 566, 139}},                        // no room above: y + step + qh - qh
        {500, 50, 0, 1, {434, 83, 566, 171}},                        // below, no tail: + qh + qh
        {500, 300, CBalloon::kCompact, 0, {434, 264, 566, 336}},     // two cell rows, centred
    };
    for (const Case& c : cases) {
        CBalloon* b = CBalloon::Create(c.x, c.y, 100, 40, nullptr, nullptr, c.flags);
        ASSERT_NE(b, nullptr);
        if (c.no_tail) {
            b->no_tail = 1;
            b->MoveTo(c.x, c.y);
        }
        EXPECT_EQ(b->rect.left, c.want.left) << c.y << " " << c.flags;
        EXPECT_EQ(b->rect.top, c.want.top) << c.y << " " << c.flags << " " << c.no_tail;
        EXPECT_EQ(b->rect.right, c.want.right);
        EXPECT_EQ(b->rect.bottom, c.want.bottom);
        delete b;
    }
}

TEST_F(Balloons, DrawingClampsIntoTheScreenButKeepsTheStoredRectangle) {
    BalloonEvents ev;
    CBalloon* b = CBalloon::Create(1000, 300, 100, 40, &BalloonEvents::Callback, &ev, 0);
    ASSERT_NE(b, nullptr);
    const RECT stored = b->rect;
    ASSERT_GT(stored.right, 1024);
    DrawBalloons();
    // The text origin of the draw is one cell inside the shifted rectangle.
    EXPECT_EQ(ev.origin.x, 1024 - (stored.right - stored.left) + 16);
    EXPECT_EQ(ev.origin.y, stored.top + 16);
    EXPECT_EQ(std::memcmp(&b->rect, &stored, sizeof stored), 0);

    // Not clamped with its flag; drawn once a frame; never by DrawBalloons with kOwnerDraws.
    b->flags |= CBalloon::kNoClamp;
    DrawBalloons();
    EXPECT_EQ(std::count(ev.events.begin(), ev.events.end(), 1), 1) << "already drawn in this frame";
    ResetBalloonFlags();
    DrawBalloons();
    EXPECT_EQ(ev.origin.x, stored.left + 16);
    ResetBalloonFlags();
    b->flags |= CBalloon::kOwnerDraws;
    DrawBalloons();
    EXPECT_EQ(std::count(ev.events.begin(), ev.events.end(), 1), 2);
    delete b;
    EXPECT_EQ(ev.events.back(), 3);
}

// Whatever the draw sets for its frame, tail and text, the device's own alpha
// test and texture addressing come back afterwards.
TEST_F(Balloons, DrawingPutsTheDevicesAlphaTestAndAddressingBack) {
    BalloonEvents ev;
    CBalloon* b = CBalloon::Create(300, 300, 100, 40, &BalloonEvents::Callback, &ev, 0);
    ASSERT_NE(b, nullptr);
    IDirect3DDevice9* d = device();
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
    d->SetRenderState(D3DRS_ALPHAREF, 99);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    DrawBalloons();
    ASSERT_EQ(std::count(ev.events.begin(), ev.events.end(), 2), 1) << "the balloon drew its text";
    DWORD test = 1, func = 0, ref = 0, u = 0, v = 0;
    d->GetRenderState(D3DRS_ALPHATESTENABLE, &test);
    d->GetRenderState(D3DRS_ALPHAFUNC, &func);
    d->GetRenderState(D3DRS_ALPHAREF, &ref);
    d->GetSamplerState(0, D3DSAMP_ADDRESSU, &u);
    d->GetSamplerState(0, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(test, DWORD(FALSE));
    EXPECT_EQ(func, DWORD(D3DCMP_EQUAL));
    EXPECT_EQ(ref, 99u);
    EXPECT_EQ(u, DWORD(D3DTADDRESS_MIRROR));
    EXPECT_EQ(v, DWORD(D3DTADDRESS_BORDER));
    delete b;
}

// The callback deletes its balloon when it is told of the draw (event 1) or
// given the text origin (event 2); the draw then leaves the balloon alone.
TEST_F(Balloons, ACallbackMayDeleteItsBalloonWhileItIsDrawn) {
    struct Deleter {
        int on_event;
        std::vector<int> events;
        static int Callback(CBalloon* b, int event, intptr_t, void* user) {
            auto* self = static_cast<Deleter*>(user);
            self->events.push_back(event);
            if (event == self->on_event) delete b;
            return 0;
        }
    };
    for (int on_event : {1, 2}) {
        Deleter d{on_event, {}};
        CBalloon* b = CBalloon::Create(500, 300, 100, 40, &Deleter::Callback, &d, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Draw(), 1);
        EXPECT_FALSE(CBalloon::IsListed(b));
        EXPECT_EQ(d.events.back(), 3) << "deleted inside event " << on_event;
        EXPECT_EQ(std::count(d.events.begin(), d.events.end(), 2), on_event == 1 ? 0 : 1);
    }
}

TEST_F(Balloons, ARefusedOrImagelessBalloonIsNotMade) {
    BalloonEvents ev;
    ev.refuse = 0;
    EXPECT_EQ(CBalloon::Create(10, 10, 10, 10, &BalloonEvents::Callback, &ev, 0), nullptr);
    EXPECT_EQ(ev.events, (std::vector<int>{0, 3}));
    EXPECT_EQ(CBalloon::GetListBegin(), CBalloon::GetListEnd());
    EXPECT_EQ(CBalloon::CreateText(10, 10, nullptr, "x", "no_such_icon", nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(CBalloon::GetListBegin(), CBalloon::GetListEnd());
}

TEST_F(Balloons, LinesSplitAtSlashAndLineFeedButNeverInsideADoubleByteCharacter) {
    // 0x83 0x5B, 0x83 0x5C and 0x83 0x5D are katakana whose second bytes look like "[", "\" and "]".
    const char* kana = "\x83\x5B\x83\x5C\x83\x5D";
    struct Case {
        std::string text;
        bool slash_is_text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one/two", false, {"one", "two"}},
        {"one/two", true, {"one/two"}},
        {"a\nb/c", true, {"a", "b/c"}},
        {std::string(kana) + "/x", false, {kana, "x"}},
        {"x//y", false, {"x", "", "y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (auto& l : balloon_text::SplitLines(c.text.c_str(), c.slash_is_text)) got.emplace_back(l.begin, l.end);
        EXPECT_EQ(got, c.lines) << c.text;
    }
    // Mark-up spans go; bracket-like second bytes stay.
    struct Markup {
        std::string in, out;
    } markups[] = {
        {"[ff0000]red[]", "red"},
        {kana, kana},
        {std::string("\x83\x5B") + "[00ff00]" + "\x83\x5D", "\x83\x5B\x83\x5D"},
        {"a]b", "a]b"},
    };
    for (const Markup& m : markups) {
        std::string s = balloon_text::WithoutMarkup(m.in.data(), m.in.data() + m.in.size());
        EXPECT_EQ(s, m.out) << m.in;
    }
}

TEST_F(Balloons, TextBalloonWidthIsTheWidestLineMeasuredOnItsOwn) {
    // The second line is three double-byte characters; a cut after six bytes
    // of the joined text would split the third one.
    const std::string text = "ab[ff0000]cd/\x82\xA0\x82\xA2\x82\xA4";
    CBalloon* b = CBalloon::CreateText(500, 300, nullptr, text.c_str(), nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->font, nullptr);
    int w1 = 0, w2 = 0, h = 0;
    b->font->Measure("abcd", nullptr, b->font->draw_flags, nullptr, &w1, &h);
    b->font->Measure("\x82\xA0\x82\xA2\x82\xA4", nullptr, b->font->draw_flags, nullptr, &w2, &h);
    ASSERT_GT(w2, w1);
    EXPECT_EQ(b->inner_width, 6);   // longest line in bytes, mark-up left out
    EXPECT_EQ(b->inner_height, 2);  // lines
    EXPECT_EQ(b->rect.right - b->rect.left, w2 + 2 * 16);
    b->font->Measure("abcd", nullptr, b->font->draw_flags, nullptr, &w1, &h);
    EXPECT_EQ(b->line_step, int(h * 1.2));
    EXPECT_EQ(b->rect.bottom - b->rect.top, 2 * b->line_step + 2 * 16);
    delete b;

    // A title adds a row; an icon name (even empty) asks for two lines; an
    // icon image takes four cells beside the text.
    PutSolid("bmp\\icon.png", 32, 32, 0xFF00FF00u);
    for (const char* icon : {"", "icon"}) {
        b = CBalloon::CreateText(500, 300, "T", "one", icon, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->inner_height, 2);
        EXPECT_EQ(b->rect.bottom - b->rect.top, 3 * b->line_step + 2 * 16);
        b->font->Measure("one", nullptr, b->font->draw_flags, nullptr, &w1, &h);
        EXPECT_EQ(b->rect.right - b->rect.left, w1 + (*icon ? 6 : 2) * 16) << icon;
        delete b;
    }
}

// Without a balloon picture that loads no balloon is made; the picture is
// read once, and one line says so, however often balloons are asked for (a
// drawer asks again at every draw).
TEST_F(Balloons, APictureThatDoesNotLoadIsReadOnceAndReportedOnce) {
    // Not an image: the picture is found and read, and cannot be decoded.
    platform::fake::Files().WriteFile("\\game\\bmp\\balloon.png", "not an image");
    const int opens = platform::fake::Files().Calls(platform::fake::MemoryFiles::Op::Open);
    EXPECT_EQ(CBalloon::Create(300, 300, 100, 40, nullptr, nullptr, 0), nullptr);
    const int after_first = platform::fake::Files().Calls(platform::fake::MemoryFiles::Op::Open);
    EXPECT_GT(after_first, opens) << "the first balloon reads the picture";
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(CBalloon::Create(300, 300, 100, 40, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(platform::fake::Files().Calls(platform::fake::MemoryFiles::Op::Open), after_first);
    // A missing picture alike: one line for it, not one a frame.
    ASSERT_TRUE(platform::fake::Files().Delete("\\game\\bmp\\balloon.png"));
    const std::string log = testsupport::LogText();
    const std::string line = "the picture \"balloon\" could not be loaded";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

}  // namespace
