// The same run, the same stages: the sample's road (tests/app/sample_road.h)
// played twice on the fixed step, once on the machine as it is and once with
// every core kept busy by three loops of other work, captured at the first,
// middle and last frame of every stage's window. Every frame must come out
// the same in both, pixel for pixel, except where what a frame shows comes
// from outside the game: the save and load screens show the date and time
// each slot was saved (the wall clock's, when the run saved it). A long
// check (two whole roads, one of them slowed by
// the load, which slows everything else on the machine too): it runs only
// when asked, with ORVEN4_SAME_STAGES=1 (tools/same_stages.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/sample_road.h"
#include "tests/support/program_run.h"

namespace samestages {
namespace {

using sampleroad::kLastFrame;
using sampleroad::kWindows;
using sampleroad::RoadInputText;
using sampleroad::Window;

// The frames captured: each stage's first, middle and last, by stage.
std::map<int, std::string> CapturedFrames() {
    std::map<int, std::string> frames;
    for (const Window& w : kWindows)
        for (int n : {w.first, w.first + (w.last - w.first) / 2 / w.step * w.step, w.last}) frames[n] = w.name;
    return frames;
}

struct PlayedRoad {
    std::unique_ptr<testsupport::ScratchDir> scratch;
    bool ended = false;
    int status = -1;
    std::string log;
};

PlayedRoad PlayAndCapture() {
    PlayedRoad road;
    road.scratch = std::make_unique<testsupport::ScratchDir>();
    const testsupport::ScratchDir& scratch = *road.scratch;
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    scratch.Write("input.txt", RoadInputText());
    std::string captures;
    for (const auto& [n, stage] : CapturedFrames())
        captures += std::to_string(n) + ":" + scratch.path() + "/f" + std::to_string(n) + ".png,";
    captures += std::to_string(kLastFrame) + ":" + scratch.path() + "/end.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    setenv("ORVEN4_CAPTURE", captures.c_str(), 1);
    const pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    if (pid == 0) return road;
    road.ended = testsupport::WaitForExit(pid, &road.status, testsupport::HangGuardMs(kLastFrame));
    road.log = scratch.Read(testsupport::kProgramLog);
    return road;
}

// Three busy loops a core, each a process of its own that ends with this one.
class BusyLoops {
public:
    BusyLoops() {
        const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < 3 * cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long n = 0;
                for (;;) n = n + 1UL;
            }
            if (pid > 0) loops_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : loops_) kill(pid, SIGKILL);
        for (pid_t pid : loops_) waitpid(pid, nullptr, 0);
    }
    size_t loops() const { return loops_.size(); }

private:
    std::vector<pid_t> loops_;
};

// The differing pixels of two frames, those of them that are not excused,
// and the box around all of them.
struct PixelDifference {
    int pixels = 0, unexcused = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

PixelDifference ComparePixels(const testsupport::CapturedFrame& a, const testsupport::CapturedFrame& b,
                              const std::function<bool(int, int)>& excused) {
    PixelDifference d;
    if (a.image.width != b.image.width || a.image.height != b.image.height) {
        d.pixels = d.unexcused = -1;
        return d;
    }
    for (int y = 0; y < int(a.image.height); ++y)
        for (int x = 0; x < int(a.image.width); ++x)
            if (a.At(x, y) != b.At(x, y)) {
                ++d.pixels;
                d.unexcused += !excused(x, y);
                d.left = std::min(d.left, x), d.top = std::min(d.top, y);
                d.right = std::max(d.right, x), d.bottom = std::max(d.bottom, y);
            }
    return d;
}

// The stages that show the save or the load screen, and on them the line of
// a slot's date and time: the screen's ten slots stand in two columns of
// five, 360 wide and 88 high at 1024x576, slot 1's line from (300, 160) to
// (425, 182).
const std::set<std::string>& DatedStages() {
    static const std::set<std::string> stages = {"town save", "town load", "town question", "save", "load"};
    return stages;
}
bool OnASlotsDateLine(int x, int y) {
    constexpr int kLeft = 300, kTop = 160, kRight = 425, kBottom = 182, kWidth = 360, kHeight = 88;
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 5; ++row)
            if (x >= kLeft + column * kWidth && x <= kRight + column * kWidth && y >= kTop + row * kHeight &&
                y <= kBottom + row * kHeight)
                return true;
    return false;
}

TEST(SameStages, TheRoadShowsTheSameFramesOnAQuietAndOnAFullyLoadedMachine) {
    if (!std::getenv("ORVEN4_SAME_STAGES")) GTEST_SKIP() << "asked for by ORVEN4_SAME_STAGES=1 (tools/same_stages.sh)";
    const PlayedRoad quiet = PlayAndCapture();
    ASSERT_TRUE(quiet.ended && WIFEXITED(quiet.status) && WEXITSTATUS(quiet.status) == 0) << quiet.log;
    PlayedRoad loaded;
    {
        const BusyLoops load;
        std::printf("[ loaded   ] %zu busy loops\n", load.loops());
        loaded = PlayAndCapture();
    }
    ASSERT_TRUE(loaded.ended && WIFEXITED(loaded.status) && WEXITSTATUS(loaded.status) == 0) << loaded.log;

    int same = 0;
    for (const auto& [n, stage] : CapturedFrames()) {
        const std::string name = "f" + std::to_string(n) + ".png";
        testsupport::CapturedFrame a, b;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(*quiet.scratch, name, &a)) << name;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(*loaded.scratch, name, &b)) << name;
        const bool dated = DatedStages().count(stage) > 0;
        const PixelDifference d =
            ComparePixels(a, b, [dated](int x, int y) { return dated && OnASlotsDateLine(x, y); });
        if (d.pixels == 0) {
            ++same;
            continue;
        }
        std::printf("[ differs  ] frame %d (%s): %d pixels in [%d, %d] x [%d, %d]\n", n, stage.c_str(), d.pixels,
                    d.left, d.right, d.top, d.bottom);
        EXPECT_EQ(d.unexcused, 0) << "frame " << n << " (" << stage << ") differs in " << d.unexcused
                                  << " pixels besides a slot's date and time";
    }
    std::printf("[ same     ] %d of %zu frames\n", same, CapturedFrames().size());
}

}  // namespace
}  // namespace samestages
