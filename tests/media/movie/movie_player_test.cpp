// The movie player on the scripted movie backend: opening and its failures,
// the renderer choice, events (loop against a closing callback), volume, the
// silent path without a sound device, repainting and the display switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/movie/ds_movie9.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dshow/fake/fake_dshow.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_application.h"

namespace {

using platform::fake::DShow;
using platform::fake::FakeMovie;

const char* kMoviePath = "movie\\op.avi";

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Written by the display hooks. They are globals, so SetUp puts them back before each test.
int g_switches_to_windowed = 0, g_switches_to_full = 0;
bool g_full_screen = false;

// Plays scripted movies in a 1024 x 576 window on the virtual clock. Open scripts a movie and
// opens it, RunToEnd moves time on and delivers its events, and Calls and Count tell what reached
// the backend. Display switches go to hooks that only count them and flip a flag.
class MoviePlayerTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        WNDCLASSEXA wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "movie-test";
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, "movie-test", "test", WS_VISIBLE, 0, 0, 1024, 576, nullptr, nullptr, nullptr,
                                  nullptr);
        // Tests begin with the mixing renderer; those about the enhanced one choose it themselves.
        SetMovieRenderer(false);
        g_switches_to_windowed = g_switches_to_full = 0;
        g_full_screen = false;
        MovieDisplayHooks hooks;
        hooks.full_screen = [] { return g_full_screen; };
        // Mode 0 is the window and mode 1 the full screen. The result tells whether anything
        // changed: asking for 0 while full screen gives true, asking again gives false.
        hooks.switch_mode = [](int mode) {
            ++(mode == 0 ? g_switches_to_windowed : g_switches_to_full);
            bool changed = g_full_screen != (mode == 1);
            g_full_screen = mode == 1;
            return changed;
        };
        SetMovieDisplayHooks(hooks);
    }
    void TearDown() override {
        // The movie closes while the hooks are still installed, as closing may switch the display
        // back through them.
        CloseMovie();
        SetMovieDisplayHooks({});
        FakeApplicationTest::TearDown();
    }

    // The script has to be in place before PlayMovie looks the path up. This only opens the movie;
    // it does not run until DSMovie9::Play.
    HRESULT Open(const FakeMovie& movie = {}) {
        DShow().Script(kMoviePath, movie);
        return PlayMovie(resource_path_t::program_built(kMoviePath), window_, nullptr);
    }
    // Only the names, in order; a test that needs an argument reads value from the backend's own
    // list.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        for (auto& c : DShow().calls()) out.push_back(c.call);
        return out;
    }
    int Count(const std::string& call) {
        int n = 0;
        for (auto& c : DShow().calls()) n += c.call == call;
        return n;
    }
    // Lets the scripted movie run to its end and delivers the event message
    // as the main window would.
    bool RunToEnd(double seconds) {
        platform::fake::Clock().AdvanceSeconds(seconds);
        MSG msg;
        bool posted = false;
        // The filter takes movie events alone, so a WM_PAINT stays queued for the test that looks
        // for it. The loop empties the queue, and the result tells whether there was any event.
        while (PeekMessageA(&msg, window_, kMovieEventMessage, kMovieEventMessage, PM_REMOVE)) {
            posted = true;
            OnMovieNotify(msg.hwnd);
        }
        return posted;
    }

    HWND window_ = nullptr;
};

TEST_F(MoviePlayerTest, PlaysWithVolumeAndStopsAtItsEnd) {
    ASSERT_EQ(Open(), S_OK);
    EXPECT_FALSE(IsMoviePlaying());
    ASSERT_EQ(DSMovie9::Play(false), S_OK);
    EXPECT_TRUE(IsMoviePlaying());
    EXPECT_EQ(DSMovie9::SetVolume(-1200), S_OK);

    EXPECT_FALSE(RunToEnd(1.0));  // half way: no event yet
    EXPECT_TRUE(IsMoviePlaying());
    // 1.0 + 1.5 s puts the clock at 2.5 s, past the end of the two-second movie.
    EXPECT_TRUE(RunToEnd(1.5));
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Open", "RenderAudio", "Run", "SetVolume", "Stop"}));
    // Entry 3 is the SetVolume of the list compared above.
    EXPECT_EQ(DShow().calls()[3].value, -1200);
}

TEST_F(MoviePlayerTest, LoopingRewindsAtTheEndAndKeepsPlaying) {
    ASSERT_EQ(Open(), S_OK);
    DSMovie9::Play(true);
    // Drops the calls made by opening and starting, so the rewind is the only one left to see.
    DShow().ClearCalls();
    ASSERT_TRUE(RunToEnd(2.5));
    EXPECT_TRUE(IsMoviePlaying());
    ASSERT_EQ(Calls(), std::vector<std::string>{"SetPosition"});
    EXPECT_EQ(DShow().calls()[0].value, 0);
    // The rewound movie ends again two seconds later.
    EXPECT_FALSE(RunToEnd(1.0));
    // The rewind was handled at 2.5 s, so the next end is due at 4.5 s: the clock at 3.5 s was too
    // early, and 5.0 s is past it.
    EXPECT_TRUE(RunToEnd(1.5));
    EXPECT_EQ(Count("SetPosition"), 2);
    EXPECT_TRUE(IsMoviePlaying());
}

TEST_F(MoviePlayerTest, ACallbackThatClosesTheMovieEndsIt) {
    ASSERT_EQ(Open(), S_OK);
    DSMovie9::Play(true);  // looping, but the callback has the last word
    std::vector<LONG> seen;
    // The callback closes the movie while its end is still being delivered. The player must not go
    // on to rewind it, hence no SetPosition below, no current movie and no live source.
    SetMovieCallback([&seen](LONG code) {
        seen.push_back(code);
        CloseMovie();
        return 0;
    });
    ASSERT_TRUE(RunToEnd(2.5));
    EXPECT_EQ(seen, std::vector<LONG>{EC_COMPLETE});
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(CurrentMovie(), nullptr);
    EXPECT_EQ(Count("SetPosition"), 0);
    EXPECT_EQ(DShow().live_sources(), 0);
}

TEST_F(MoviePlayerTest, ACallbackReturningNonZeroLetsTheEndBeHandled) {
    ASSERT_EQ(Open(), S_OK);
    DSMovie9::Play(false);
    int calls = 0;
    // The pre-increment returns 1 on the first call, which is the non-zero answer wanted here, and
    // also counts a second delivery should there be one.
    SetMovieCallback([&calls](LONG) { return ++calls; });
    ASSERT_TRUE(RunToEnd(2.5));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsMoviePlaying());
}

TEST_F(MoviePlayerTest, OpenFailuresAreReportedAndLogged) {
    // A case with scripted false asks for a path the backend was never told about; the other two
    // fail at opening and at the audio step.
    struct Case {
        bool scripted;
        HRESULT open_result;
        bool has_audio;
        HRESULT expected;
        const char* line;
    } cases[] = {
        {false, S_OK, true, VFW_E_NOT_FOUND, "DSMovie9::OpenVMR9: VFW_E_NOT_FOUND"},
        {true, E_FAIL, true, E_FAIL, "DSMovie9::OpenVMR9: E_FAIL"},
        // The audio step decides: a movie without sound does not open.
        {true, S_OK, false, VFW_E_CANNOT_RENDER, "DSMovie9::OpenVMR9: VFW_E_CANNOT_RENDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a reset backend, so the count of live sources is about its own
        // attempt.
        DShow().Reset();
        HRESULT hr;
        if (c.scripted) {
            FakeMovie m;
            m.open_result = c.open_result;
            m.has_audio = c.has_audio;
            hr = Open(m);
        } else {
            hr = PlayMovie(resource_path_t::program_built("movie\\missing.avi"), window_, nullptr);
        }
        EXPECT_EQ(hr, c.expected);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_FALSE(IsMoviePlaying());
        EXPECT_EQ(DShow().live_sources(), 0);  // the half-built graph is gone
        // A failed open leaves a movie object with no graph, unlike CloseMovie, after which
        // CurrentMovie is null.
        ASSERT_NE(CurrentMovie(), nullptr);
        EXPECT_EQ(CurrentMovie()->graph, nullptr);
    }
    // A refused name never reaches the movie layer.
    EXPECT_EQ(PlayMovie(resource_path_t::from_name("..\\outside.avi", "test"), window_, nullptr), VFW_E_NOT_FOUND);
}

// A missing sound device is forgiven, while a movie with no sound track is refused in the test
// above. The volume call still answers 0 but does not reach the backend.
TEST_F(MoviePlayerTest, WithoutASoundDeviceTheMoviePlaysSilent) {
    DShow().SetNoAudioHardware(true);
    ASSERT_EQ(Open(), S_OK);
    EXPECT_TRUE(Logged("DSMovie9::RenderFile: VFW_E_NO_AUDIO_HARDWARE; the movie plays without sound"));
    EXPECT_EQ(CurrentMovie()->basicAudio, nullptr);
    EXPECT_EQ(DSMovie9::Play(false), S_OK);
    EXPECT_EQ(DSMovie9::SetVolume(-500), 0);
    EXPECT_EQ(Count("SetVolume"), 0);
    EXPECT_TRUE(RunToEnd(2.5));
    EXPECT_FALSE(IsMoviePlaying());
}

TEST_F(MoviePlayerTest, TheEnhancedRendererIsUsedWhenChosenAndPresent) {
    SetMovieRenderer(true);
    ASSERT_EQ(Open(), S_OK);
    // Exactly one of the two controls is set, and which one tells the renderer in use.
    EXPECT_NE(CurrentMovie()->displayControl, nullptr);
    EXPECT_EQ(CurrentMovie()->windowlessControl, nullptr);

    // Not installed: the mixing renderer plays it, and nothing is logged about it.
    DShow().SetEnhancedRendererMissing(true);
    ASSERT_EQ(Open(), S_OK);
    EXPECT_EQ(CurrentMovie()->displayControl, nullptr);
    EXPECT_NE(CurrentMovie()->windowlessControl, nullptr);
    EXPECT_EQ(Log().find("DSMovie9::OpenEVR"), std::string::npos);
}

TEST_F(MoviePlayerTest, FullScreenSwitchesToAWindowForTheEnhancedRendererAndBack) {
    g_full_screen = true;
    ASSERT_EQ(Open(), S_OK);  // mixing renderer, one monitor: no switch
    EXPECT_EQ(g_switches_to_windowed, 0);
    CloseMovie();
    EXPECT_EQ(g_switches_to_full, 0);

    SetMovieRenderer(true);
    // sleeps_ms is a running total, so the wait is measured as a difference.
    int64_t slept = platform::fake::Clock().sleeps_ms();
    ASSERT_EQ(Open(), S_OK);
    EXPECT_EQ(g_switches_to_windowed, 1);
    EXPECT_EQ(platform::fake::Clock().sleeps_ms() - slept, 2000);  // the switch is given two seconds
    ASSERT_EQ(Open(), S_OK);                                      // a second movie: already switched
    EXPECT_EQ(g_switches_to_windowed, 1);
    // The second Open replaced the first movie without going back to full screen; only this close
    // does, and once for both movies.
    CloseMovie();
    EXPECT_EQ(g_switches_to_full, 1);
    EXPECT_TRUE(g_full_screen);
}

TEST_F(MoviePlayerTest, RepaintDrawsThePictureIntoTheFittedRectangle) {
    MakeDevice();
    FakeMovie m;
    m.width = 640;
    m.height = 480;
    ASSERT_EQ(Open(m), S_OK);
    DSMovie9::Play(false);
    // Advance counts nanoseconds, so this is one millisecond.
    platform::fake::Clock().Advance(1000000);  // a picture comes due: the window is asked to repaint
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window_, WM_PAINT, WM_PAINT, PM_REMOVE));

    auto& d3d = platform::fake::D3D9();
    d3d.ClearCalls();
    RepaintMovie(window_, nullptr);
    std::vector<platform::fake::D3DCall> calls = d3d.calls();
    // Gives the index of the first call of that name, or -1. With create known to be at least 0,
    // the two greater-than checks also fail when the draw or the present is absent.
    auto find = [&](const std::string& name) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == name) return int(i);
        return -1;
    };
    int create = find("CreateTexture"), draw = find("DrawPrimitiveUP"), present = find("Present");
    ASSERT_GE(create, 0);
    ASSERT_GT(draw, create);
    ASSERT_GT(present, draw);
    // The texture has the picture's own size; the quad does the scaling.
    EXPECT_NE(calls[size_t(create)].args.find("640, 480"), std::string::npos) << calls[size_t(create)].args;
    // The quad covers x 128..896 of the 1024 x 576 client area (half-pixel corners).
    const auto& data = calls[size_t(draw)].data;
    // Four vertices of six floats, 96 bytes, with x and y first: v[0] starts the first vertex and
    // v[18] the fourth.
    ASSERT_GE(data.size(), 4 * 24u);
    float v[24];
    std::memcpy(v, data.data(), sizeof(v));
    // 576 * 4 / 3 is 768 wide, which leaves (1024 - 768) / 2 = 128 on each side; half a pixel less
    // gives 127.5 and 895.5.
    EXPECT_FLOAT_EQ(v[0], 127.5f);
    EXPECT_FLOAT_EQ(v[1], -0.5f);
    EXPECT_FLOAT_EQ(v[18], 895.5f);
    EXPECT_FLOAT_EQ(v[19], 575.5f);

    // Another window is not the movie's.
    RepaintMovie(nullptr, nullptr);
    EXPECT_TRUE(Logged("DSMovie9::Repaint: E_INVALIDARG"));
}

// A picture size with its aspect ratio, and where it should land in a 1024 x 576 area.
struct FitCase {
    SIZE size, aspect;
    RECT expected;
};

TEST(MovieFit, KeepsTheProportionsInsideTheDestination) {
    // For the 40:17 row the full width of 1024 calls for a height of 1024 * 17 / 40 = 435.2. The
    // expected rectangle is 435 high, from 70 to 505.
    const FitCase cases[] = {
        {{640, 480}, {4, 3}, {128, 0, 896, 576}},     // pillar-boxed
        {{1280, 544}, {40, 17}, {0, 70, 1024, 505}},  // letter-boxed
        {{1024, 576}, {16, 9}, {0, 0, 1024, 576}},    // fills
        {{512, -1}, {16, 9}, {0, 0, 1024, 576}},      // height from the aspect ratio
        {{0, 0}, {0, 0}, {0, 0, 1024, 576}},          // no size: the whole destination
    };
    const RECT area{0, 0, 1024, 576};
    for (const FitCase& c : cases) {
        RECT source, dest;
        DSMovie9::FitVideoRect(&source, &dest, nullptr, &area, c.size, c.aspect);
        EXPECT_EQ(dest.left, c.expected.left);
        EXPECT_EQ(dest.top, c.expected.top);
        EXPECT_EQ(dest.right, c.expected.right);
        EXPECT_EQ(dest.bottom, c.expected.bottom);
        EXPECT_EQ(source.left, 0);
        // The source width is the given one even where the height is -1 or the size is zero.
        EXPECT_EQ(source.right, c.size.cx);
    }
}

}  // namespace
