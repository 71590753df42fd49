/*
 * Brings the shell to a known start on the fake platform, clears it again after each test, and
 * offers helpers for a main window, a playing movie and the log. Step recording is on for the
 * length of a test, and InOrder and Contains check lists of such names. The device objects are
 * singletons that outlive a fixture, so TearDown destroys them explicitly.
 */
#include "tests/support/shell_fixture.h"

#include <algorithm>

#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "media/d3d/d3d_application.h"
#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "platform/dshow/fake/fake_dshow.h"
#include "shell/shell_state.h"

namespace shelltest {

using namespace win;

void ShellTest::SetUp() {
    FakePlatformTest::SetUp();  // the fakes, and the process-wide state reset
    // The time base reads 0 at its first use; a frame clock at 0 means "not started".
    get_time_seconds();
    // With the time base taken just above, this moves later readings to 1.0, clear of the "not
    // started" value.
    platform::fake::Clock().AdvanceSeconds(1.0);
    pop_all_processes();
    // Cleared after the pop, so that steps traced while emptying the process stack do not reach
    // the test.
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
}

void ShellTest::TearDown() {
    // Processes go first, so whatever they do on the way out still finds the devices and the fakes
    // in place.
    pop_all_processes();
    // Device objects a test left behind.
    CloseMovie();
    DIApplication::Destroy();
    Music_Destroy();
    DirectSound::Destroy();
    D3DApplication::Delete();
    foundation::set_trace_recording(false);
    foundation::clear_traced_steps();
    FakePlatformTest::TearDown();
}

std::string ShellTest::ReadLog() {
    HANDLE h = CreateFileA(get_log_path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file gives a text of its own, which a test can tell from an empty log.
    if (h == INVALID_HANDLE_VALUE) return "<no log>";
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

namespace {
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
}  // namespace

HWND ShellTest::MakeMainWindow() {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "test-main";
    RegisterClassExA(&wc);
    HWND h = CreateWindowExA(0, "test-main", "test", WS_VISIBLE, 0, 0, 1024, 576, nullptr, nullptr, nullptr, nullptr);
    shell::shell_state().main_window = h;
    return h;
}

void ShellTest::PlayTestMovie(HWND window) {
    const char* path = "movie\\test.avi";
    platform::fake::FakeMovie movie;
    // Long enough that the movie does not run out while a test advances the clock by a few
    // seconds.
    movie.seconds = 1000.0;
    platform::fake::DShow().Script(path, movie);
    SetMovieRenderer(false);
    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for a fatal failure.
    ASSERT_EQ(PlayMovie(resource_path_t::program_built(path), window, nullptr), S_OK);
    ASSERT_EQ(DSMovie9::Play(false), S_OK);
    ASSERT_TRUE(IsMoviePlaying());
}

::testing::AssertionResult InOrder(const std::vector<std::string>& steps, const std::vector<std::string>& expected) {
    // The search resumes one past the last match, so a repeated name needs a step of its own: in
    // {a, b, a}, expecting {a, a} matches positions 0 and 2, while {b, b} fails after position 2.
    size_t at = 0;
    for (const std::string& want : expected) {
        auto it = std::find(steps.begin() + long(at), steps.end(), want);
        if (it == steps.end()) {
            std::string all;
            for (auto& s : steps) all += "  " + s + "\n";
            return ::testing::AssertionFailure() << "\"" << want << "\" missing after position " << at << " in:\n"
                                                 << all;
        }
        at = size_t(it - steps.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
}

bool Contains(const std::vector<std::string>& steps, const std::string& name) {
    return std::find(steps.begin(), steps.end(), name) != steps.end();
}

}  // namespace shelltest
