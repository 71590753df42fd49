// The termination watchdog: a main thread that never takes the signal, or
// never finishes the shut-down, does not keep the program running. A lost
// display ends the program at once with its reason and status 1.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;

class TerminationWatchdogTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FakePlatformTest::SetUp();
    }
};

[[noreturn]] void Stuck() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void Report(const char* reason) { std::fprintf(stderr, "report: %s\n", reason); }

TEST_F(TerminationWatchdogTest, ASignalTheMainThreadNeverTakesEndsTheProcess) {
    EXPECT_EXIT(
        {
            InstallTerminationSignals(50, 50);
            SetTerminationWatchdogReport(Report);
            raise(SIGTERM);
            Stuck();
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "report: The program did not take the termination signal within 50 ms");
}

TEST_F(TerminationWatchdogTest, AShutDownThatNeverEndsEndsTheProcess) {
    EXPECT_EXIT(
        {
            WNDCLASSEXA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "main";
            RegisterClassExA(&wc);
            HWND main = CreateWindowExA(0, "main", "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
            InstallTerminationSignals(50, 50);
            SetTerminationTarget(main, WM_USER + 10);
            raise(SIGINT);
            MSG m;
            while (!PeekMessageA(&m, nullptr, WM_USER + 10, WM_USER + 10, PM_REMOVE)) {
            }
            Stuck();  // taken, and the shut-down never ends
        },
        ::testing::ExitedWithCode(128 + SIGINT), "The shut-down did not end within 50 ms");
}

// The display went away: the reason goes to the report, and the process
// ends with status 1 without its shut-down (nothing registered with atexit
// runs, as the X library's own exit() would have run it).
TEST_F(TerminationWatchdogTest, ALostDisplayEndsTheProcessWithItsReason) {
    EXPECT_EXIT(
        {
            SetTerminationWatchdogReport(Report);
            std::atexit([] { std::fprintf(stderr, "clean-up ran\n"); });
            EndForLostDisplay("The connection to the display was lost");
        },
        ::testing::ExitedWithCode(1), "^report: The connection to the display was lost\n$");
}

}  // namespace
