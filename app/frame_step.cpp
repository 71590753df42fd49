#include "app/frame_step.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/allocator.h"
#include "app/device.h"
#include "app/frame_capture.h"
#include "app/input_script.h"
#include "app/main_window.h"
#include "contracts/menus.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/start_pictures.h"
#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "menus/title_screen.h"
#include "scenario/backlog.h"
#include "scenario/save_snapshot.h"
#include "platform/win32/windows.h"
#include "scenario/scenario_services.h"
#include "shell/cursor.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "sprite/sprite_list.h"
#include "ui/balloon.h"
#include "ui/frame_window.h"
#include "ui/menu2_registry.h"

namespace app {

using namespace shell;
namespace {

inline constexpr WORD kSystemMenuCommand = 41024;  // the main window's menu command
std::string TopName() {
    CProcess* top = top_process();
    return top ? top->name() : std::string();
}

// ORVEN4_FIRST_FRAME_EXIT (the start-up benchmark): the first presented
// frame prints "first frame" on standard output. With 1 it then ends the
// program through its normal shut-down (nothing that follows the first frame
// is done). With "answering" the program goes on as it always does until
// the third frame of a steady run at the frame rate (each of the last two
// presented within 1.5 periods of 60 Hz of the one before): that frame
// prints "answering" and ends it; from then on input is answered at the
// frame rate.
enum class StartMeasure { kNone, kFirstFrame, kAnswering };
StartMeasure MeasuredStart() {
    static const StartMeasure measure = [] {
        const char* v = std::getenv("ORVEN4_FIRST_FRAME_EXIT");
        if (!v || !*v || std::strcmp(v, "0") == 0) return StartMeasure::kNone;
        return std::strcmp(v, "answering") == 0 ? StartMeasure::kAnswering : StartMeasure::kFirstFrame;
    }();
    return measure;
}

void PrintAndEnd(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
    RaiseTerminationRequest();  // the way SIGTERM ends it
}

void EndAfterTheFirstFrame() {
    static bool done = false;
    if (done) return;
    done = true;
    PrintAndEnd("first frame\n");
}

// Seconds of the wall clock (the game's clock may be the fixed step's).
double WallSeconds() {
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1e-9;
}

void EndWhenAnswering() {
    static int presented = 0, steady = 0;
    static double last = 0;
    static bool done = false;
    if (done) return;
    const double now = WallSeconds();
    if (++presented == 1) {
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
    } else {
        steady = now - last <= 1.5 / 60.0 ? steady + 1 : 0;
    }
    last = now;
    if (steady >= 2) {
        done = true;
        PrintAndEnd("answering\n");
    }
}

// When the scene comes to rest (a page shown and waiting, the same test the
// save picture waits for), what the frames before it freed inside the heap
// goes back to the system: a screen left behind (the title's pictures, the
// last page's text) would otherwise stay resident while nothing is drawn.
// Once per settled scene, once it has stayed settled a while
// (SettledSceneGiveBack), on a thread of its own (the trim's unmapping takes
// milliseconds that the next frame would otherwise wait for).
SettledSceneGiveBack& SceneGiveBack() {
    static SettledSceneGiveBack g;
    return g;
}
// The first time a page settles (shown and waiting), the backlog view a
// player may open from it is drawn once as a rehearsal: the driver makes the
// code for its drawing states on another thread while the page is read, not
// in the frames that first show the view. What the view logs is logged when
// it is really shown.
void RehearseScreensOnce() {
    FrameClock& c = frame_clock();
    if (c.screens_rehearsed) return;
    const int logging = is_logging_enabled();
    set_logging_enabled(0);
    if (SUCCEEDED(device::begin_scene())) {
        c.screens_rehearsed = scenario::RehearseBacklog();
        device::end_scene();
    }
    set_logging_enabled(logging);
}

void GiveBackWhenTheSceneSettles() {
    const bool settled = scenario::save_snapshot().settled;
    if (settled) start_pictures::SceneSettled();
    if (SceneGiveBack().Presented(settled)) {
        RehearseScreensOnce();  // first: what it frees goes back with the rest
        GiveBackHeapAside();
    }
}

void UpdateProcesses(double seconds, std::string noted) {
    for (;;) {
        if (CProcess* menu = find_process(process_names::kSystemMenu)) {
            if (menu->Update(seconds)) {
                CProcess* below = process_from_top(1);
                if (below && below != menu && below->update_enabled) below->Update(seconds);
            }
        } else if (CProcess* top = top_process(); top && top->update_enabled) {
            top->Update(seconds);
        } else if (top && menus::TakeBackLeftTitle()) {
            // A title left switched off on top would hold the game for good.
            top->Update(seconds);
        }
        std::string now = TopName();
        if (now == noted) return;
        // A new top process gets its first update in the same frame, with no time passing.
        noted = now;
        seconds = 0.0;
    }
}

// On the fixed step each frame of a movie moves the game's clock one period,
// and the movie does what is due at the new time before the frame ends (its
// threads are waited for, not the wall clock); paced, the frames come at the
// game's frame rate of the wall clock, as presented frames do.
void PaceMovieFrame() {
    FrameClock& c = frame_clock();
    const int64_t period = win::FixedStepPeriodNs();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The first frame, or one later than a period: the count starts again.
    if (c.movie_frame_due == 0 || now.QuadPart - c.movie_frame_due > period) c.movie_frame_due = now.QuadPart;
    c.movie_frame_due += period;
    win::AdvanceFixedStep();
    win::CatchUpMoviesWithClock();
    const int64_t wait = c.movie_frame_due - now.QuadPart;
    if (win::FixedStepPaced()) Sleep(DWORD(wait / 1000000));
    else Sleep(0);
}

// The pad button is down in this poll and was up in the one before.
bool PadButtonWentDown(int button) {
    const DIApplication* in = g_DIApplication;
    return (in->padState.rgbButtons[button] & 0x80) && !(in->prevPadState.rgbButtons[button] & 0x80);
}

}  // namespace

FrameClock& frame_clock() {
    static FrameClock c;
    return c;
}

void frame_step(int poll_input) {
    ShellState& s = shell_state();
    FrameClock& c = frame_clock();
    HWND main = s.main_window;

    // The top process, and the pause while the disguise shows.
    std::string noted = TopName();
    if (!s.paused && contracts::menus().IsDisguiseActive()) s.paused = 1;

    // Frame time.
    double now = get_time_seconds();
    if (c.last_frame_time == 0.0 || !s.active || s.paused) c.last_frame_time = now;
    double frame_time = now - c.last_frame_time;
    if (frame_time < kShortestFrameTime) Sleep(1);
    c.last_frame_time = now;
    if (frame_time > 0.0) {
        if (frame_time >= kLongestFrameTime) frame_time = kLongestFrameTime;
        else if (frame_time <= kShortestFrameTime) frame_time = kShortestFrameTime;
    }

    // While a movie plays only the skip keys count.
    if (IsMoviePlaying()) {
        if (s.pad_available && g_DIApplication && !IsIconic(main) && IsWindowVisible(main)) {
            g_DIApplication->AdvanceClock(frame_time);
            if (poll_input) {
                g_DIApplication->Poll(kInputAll);
                for (int b = 0; b <= 3; ++b)
                    if (PadButtonWentDown(b)) {
                        PostMessageA(main, WM_KEYDOWN, VK_RETURN, 0);
                        break;
                    }
            }
        }
        EnableDialogBox(1);
        EnableDialogBox(0);
        if (win::FixedStepRate()) PaceMovieFrame();
        else Sleep(0);
        return;
    }

    // Nothing more without a device or a visible window.
    if (!device::exists() || IsIconic(main) || !IsWindowVisible(main)) return;

    // Frame time for the game.
    if (poll_input && frame_time <= 0.0) frame_time = kLeastPolledFrameTime;
    if (s.dialog_box_mode || s.paused || !poll_input) frame_time = 0.0;
    if (c.single_step) {
        s.paused = 1;
        frame_time = kSingleStepFrameTime;
    }

    // Device state.
    HRESULT hr = device::test_cooperative_level();
    int& pending_switch = pending_mode_switch();
    if (!(SUCCEEDED(hr) && pending_switch == 0)) {
        if (hr == D3DERR_DEVICELOST) return;
        int mode = pending_switch < 0 ? 1 : pending_switch > 0 ? 0 : (s.windowed ? 0 : 1);
        // A failure leaves its pending value, reported below and not tried again.
        switch_window_mode(mode, nullptr);
        shell::set_cursor_shape(shell::kCursorShapeRebuild);
        if (pending_switch != 0) {
            pending_switch = 0;
            PostMessageA(main, kMsgModeSwitchFailed, 0, mode == 1 ? 1 : 0);
        }
    }

    // Input.
    if (g_DIApplication) {
        g_DIApplication->AdvanceClock(frame_time);
        if (poll_input) {
            g_DIApplication->Poll(kInputAll);
            if (PadButtonWentDown(8) || PadButtonWentDown(9)) PostMessageA(main, WM_COMMAND, kSystemMenuCommand, 0);
        }
    }

    // Game speed.
    frame_time *= s.game_speed;

    // Updates.
    UpdateSprites(frame_time, 0);
    D3DPlane::UpdateAll(frame_time);
    CFrameWindow::UpdateAll(frame_time);
    menu2::GetWidgetRegistry().UpdateAll(frame_time);
    ResetBalloonFlags();

    // Begin the scene, update the processes.
    device::begin_scene();
    UpdateProcesses(frame_time, noted);

    // Draw-skip.
    if (s.draw_skip) {
        s.draw_skip = 0;
        hr = device::end_scene();
        if (FAILED(hr)) log_printf("D3D_EndScene %s", ResultName(hr));
        return;
    }

    // Drawing.
    if (IsScriptIdle()) {
        device::clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    } else if (CProcess* top = top_process(); top && top->draw_enabled) {
        top->Draw();
    }
    device::set_overlay_states();
    D3DPlane::DrawAll(true);
    DrawSprites(0, 1);
    CFrameWindow::DrawAll();
    menu2::GetWidgetRegistry().DrawFrame();
    DrawBalloons();
    ScenarioEndOfFrame();

    // Frame rate.
    c.single_step = 0;
    if (c.rate_window_start == 0.0) c.rate_window_start = now;
    draw_fps_overlay(c.frames_of_previous_window, c.previous_window_length);
    draw_startup_notice(now);
    if (now - c.rate_window_start > 1.0) {
        c.previous_window_length = now - c.rate_window_start;
        c.rate_window_start = now;
        c.frames_of_previous_window = c.frames_in_window;
        c.frames_in_window = 1;
    } else {
        ++c.frames_in_window;
    }

    // Cursor.
    shell::update_cursor(frame_time);
    shell::cursor_auto_move(frame_time);
    if (!s.dialog_box_mode) shell::draw_software_cursor();

    // End and present.
    bool may_present = contracts::menus().DisguisePresentFrame();
    hr = device::end_scene();
    if (FAILED(hr)) log_printf("D3D_EndScene %s", ResultName(hr));
    if (may_present) {
        if (frame_captures_requested()) capture_presented_frame();
        hr = device::present();
        if (hr == D3DERR_DRIVERINTERNALERROR) device::reset();
        else if (FAILED(hr)) log_printf("D3D_Present %s", ResultName(hr));
        if (SUCCEEDED(hr)) {
            // The frame after the first (the title's, which makes its
            // pictures) takes the heap written ahead for it.
            ReleaseTitleHeap();
            if (MeasuredStart() == StartMeasure::kFirstFrame) EndAfterTheFirstFrame();
            else if (MeasuredStart() == StartMeasure::kAnswering) EndWhenAnswering();
        }
        if (frame_times_requested()) time_presented_frame();
        if (SUCCEEDED(hr) && MeasuredStart() != StartMeasure::kFirstFrame) {
            GiveBackWhenTheSceneSettles();
        }
        if (input_script_requested()) feed_scripted_input();
        // The fixed step: the frame shown took one period of the game's time.
        win::AdvanceFixedStep();
    }
}

FixedStepChoice choose_fixed_step(const char* fixed_step, const char* input) {
    FixedStepChoice choice;
    if (!fixed_step || !*fixed_step) {
        if (input && *input) choice.frames_per_second = 60;
        return choice;
    }
    const std::string value(fixed_step);
    static const std::string kUnpaced = ",unpaced";
    std::string number = value;
    if (number.size() > kUnpaced.size() &&
        number.compare(number.size() - kUnpaced.size(), kUnpaced.size(), kUnpaced) == 0) {
        number.resize(number.size() - kUnpaced.size());
        choice.paced = false;
    }
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(number.c_str(), &end, 10);
    const bool digits =
        !number.empty() && number.size() <= 4 && number.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || errno != 0 || !end || *end || n < 0 || n > 1000) {
        choice = FixedStepChoice{};
        choice.error = "ORVEN4_FIXED_STEP '" + value +
                       "' is no number of frames a second from 0 (off) to 1000, with \",unpaced\" or without";
        return choice;
    }
    choice.frames_per_second = int(n);
    return choice;
}

bool start_fixed_step() {
    const FixedStepChoice choice = choose_fixed_step(std::getenv("ORVEN4_FIXED_STEP"), std::getenv("ORVEN4_INPUT"));
    if (!choice.error.empty()) {
        std::fprintf(stderr, "orven4: %s\n", choice.error.c_str());
        return false;
    }
    win::SetFixedStep(choice.frames_per_second, choice.paced);
    // The random generators seeded before this point are seeded again on
    // the game's clock: a scripted run on the fixed step plays its battles
    // the same every time.
    if (choice.frames_per_second) global_xorshift128().make_seeded();
    return true;
}

namespace {
void reset_frame_clock() {
    frame_clock() = FrameClock{};
    SceneGiveBack() = SettledSceneGiveBack{};
}
const foundation::StateReset kFrameClockReset("app.frame_step", foundation::kAppLayer, reset_frame_clock);
}  // namespace

}  // namespace app
