// The built program run headless as a child process on a test game folder.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx/image_codec.h"

#include "tests/support/fake_platform.h"

namespace testsupport {

// The built program (ORVEN4_TEST_BINARY_DIR, else the given build folder).
std::string ProgramBinary(const char* build_dir);

// Copies the sample game built beside the program (every folder and its
// archive game01.pak) into the scratch folder's "game"; returns the built
// sample's folder.
std::string CopyBuiltSample(const ScratchDir& scratch, const char* build_dir);

// Runs are counted in frames, not seconds: every run plays on the fixed step
// (ORVEN4_FIXED_STEP=60,unpaced unless a test sets it), so the same input reaches the
// same stage at the same frame on any machine at any load, and a run that
// must reach a stage is given the frames it may take (the program ends itself
// after them). The wall clock only guards against a hang, generously enough
// for a sanitizer build on a machine busy with other work.
//
// The guard for what comes before the first frame or after the last (the
// start, the shut-down), and for a run of `frames` frames: that and a second
// a frame (the ordinary build played the sample's road at 7 frames a second
// beside three busy loops a core; the sanitizer build draws a few times
// slower).
inline constexpr int kStartGuardMs = 5 * 60 * 1000;
int HangGuardMs(int frames);

// Starts the program on the game folder with offscreen video, the silent
// sound device (or the sound drivers named: "none" leaves it without one),
// a quiet log and the fixed step; its standard output goes nowhere, its error
// output to kProgramErrors beside the game folder. With `frame_limit` it ends
// itself after that many presented frames (its capture to kFrameLimitFile
// beside the game folder) unless the caller set ORVEN4_CAPTURE. 0 on failure.
inline constexpr const char* kProgramErrors = "program-errors.txt";
inline constexpr const char* kFrameLimitFile = "frame-limit.png";
pid_t StartProgram(const std::string& binary, const std::string& game_dir, const char* sound_drivers = "null",
                   int frame_limit = 0);

// Whether a run on a game folder of the scratch folder reached its frame
// limit (its capture is there): a run that should have ended by itself did not.
bool ReachedFrameLimit(const ScratchDir& scratch);

// Polls `done` every 20 ms until it holds; false when it does not once the
// program `pid` (when given: it is not reaped, WaitForExit still takes its
// status) has ended, as one with a frame limit does after its last frame, or
// after `guard_ms` (a hang).
bool WaitUntil(const std::function<bool()>& done, pid_t pid, int guard_ms);

// Polls the log (relative to the scratch folder) until it holds `text`;
// false when it does not once the program `pid` (when given: it is not
// reaped, WaitForExit still takes its status) has ended, as one with a frame
// limit does after its last frame, or after `guard_ms` (a hang).
bool WaitForLogText(const ScratchDir& scratch, const std::string& log_rel, const std::string& text, pid_t pid = 0,
                    int guard_ms = kStartGuardMs);

// Starts the program on the scratch folder's game folder `game` (the log of
// an earlier run removed first) with a limit of `frames` frames, waits until
// its log holds `text` (*seen says whether it came within them), ends it with
// SIGTERM and returns its log. A program that does not end is a failure.
std::string RunUntilLogged(const ScratchDir& scratch, const std::string& game, const std::string& text, bool* seen,
                           int frames);

// Waits for the program to end; false (after killing it) when it did not end
// within the guard.
bool WaitForExit(pid_t pid, int* status, int guard_ms = kStartGuardMs);

// A frame as the program presented it (ORVEN4_CAPTURE), decoded.
// The channels of a frame's 0x00RRGGBB pixel.
inline int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int Blue(uint32_t c) { return int(c & 0xFF); }

struct CapturedFrame {
    win::dximage::DecodedImage image;
    // 0xRRGGBB of a pixel.
    uint32_t At(int x, int y) const { return image.pixels[size_t(y) * image.width + size_t(x)] & 0xFFFFFFu; }
    // Pixels of [x0, x1) x [y0, y1) whose colour differs from `colour`.
    int Differing(int x0, int y0, int x1, int y1, uint32_t colour) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != colour;
        return n;
    }
};

// Reads and decodes the captured frame `name` of the scratch folder.
bool ReadCapturedFrame(const ScratchDir& scratch, const std::string& name, CapturedFrame* frame);

// The runs of columns of [x0, x1) that hold a pixel of [y0, y1) whose
// channels are all above `level` (light letters, not their dark edges), each
// as its first and last column; and the runs written out for a message.
std::vector<std::pair<int, int>> LightColumnRuns(const CapturedFrame& f, int x0, int y0, int x1, int y1,
                                                 uint32_t level);
std::string DescribeRuns(const std::vector<std::pair<int, int>>& runs);

// Runs the program on the scratch folder's "game" with ORVEN4_CAPTURE set to
// `captures` ("N:FILE.png,..."), after whose last capture it ends by itself;
// false when it did not start or did not end within the guard of a run to the
// last capture's frame (HangGuardMs). *status: the wait status.
// `sound_drivers` as StartProgram's ("none": no sound device).
bool RunUntilCaptured(const ScratchDir& scratch, const std::string& captures, int* status,
                      const char* sound_drivers = "null");
// The same with the keys of `input` ("FRAME KEY" lines) written to the
// scratch folder's "input.txt" and handed to the program (ORVEN4_INPUT).
bool RunWithInputUntilCaptured(const ScratchDir& scratch, const std::string& input, const std::string& captures,
                               int* status);

// RunWithInputUntilCaptured with the frames `first` and `second` captured
// and read, and with every frame drawn whole (ORVEN4_DRAW_EVERY_FRAME=1) when
// `every_frame`; *log: the program's log. False when the run did not end
// well or a frame could not be read.
bool RunCapturingTwoFrames(const ScratchDir& scratch, bool every_frame, const std::string& input, int first,
                           int second, CapturedFrame* first_frame, CapturedFrame* second_frame, std::string* log);

// Expects each text in `log` after the one before (a failure names the one missing).
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts);

// The lines of a program's log that a clean run has none of: a file or a
// script function reported missing, a failure, an error, a warning, a refused
// name, and an information line said a second time (what a game goes
// without is said once in a run, as information).
std::vector<std::string> UncleanLogLines(const std::string& log);

// Stores the window's size (the settings "ScreenWidth" and "ScreenHeight")
// in the scratch folder's shared settings file, which a game's first run
// copies into its own. Without a display the program holds it to 1024x768
// unless ORVEN4_DISPLAY_SIZE says more.
void WriteScreenSize(const ScratchDir& scratch, int width, int height);

// The folder the program keeps the scratch folder's game `game` in, under the
// player's data folder (relative to the scratch folder): its saves and its own
// settings file ("registry.reg") go there.
std::string GameUserFolder(const ScratchDir& scratch, const std::string& game);

// The log of a run, where the scratch folder's XDG data folder puts it.
inline constexpr const char* kProgramLog = "data/Quellmoor/orven4/orven4.log";
// The settings a run left for the game folder `game` of the scratch folder:
// its own file, "data/Quellmoor/orven4/<game>-<code>/registry.reg"
// (relative to the scratch folder); "" when there is none.
std::string GameSettingsFile(const ScratchDir& scratch, const std::string& game = "game");
// What the settings file all games shared holds (written before a run: the
// first run of each game starts from it).
inline constexpr const char* kSharedSettings = "config/Quellmoor/registry.reg";

// The names on the list of the stand-ins the program may still call
// (contracts/stand_ins.txt, "NAME => ISSUE TITLE" lines).
std::set<std::string> ListedStandIns();
// The stand-ins a run's log says were called ("NAME: not built yet").
std::set<std::string> StandInsCalled(const std::string& log);
// Those of them that are not on the list; a run of the program must call none.
std::vector<std::string> UnlistedStandIns(const std::string& log);

}  // namespace testsupport
