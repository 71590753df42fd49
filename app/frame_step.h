// One frame of the whole game: timing, input, updates, drawing, presenting.
#pragma once
#include <cstdint>
#include <string>

namespace app {

inline constexpr double kShortestFrameTime = 1.0 / 990.0;
inline constexpr double kLongestFrameTime = 1.0 / 15.0;
inline constexpr double kSingleStepFrameTime = 1.0 / 30.0;
inline constexpr double kLeastPolledFrameTime = 2.2250738585072014e-308;  // smallest positive normal double

// The frame clock and the frame-rate counters (main thread only).
struct FrameClock {
    double last_frame_time = 0.0;
    double rate_window_start = 0.0;
    double previous_window_length = 0.0;
    int frames_in_window = 1;
    int frames_of_previous_window = 1;
    int single_step = 0;
    bool screens_rehearsed = false;  // the backlog view was rehearsed
    int64_t movie_frame_due = 0;     // fixed step: when the next movie frame may come (wall ns)
};

FrameClock& frame_clock();

// poll_input: 1 from the message loop, 0 from the paint handler and dialogs.
void frame_step(int poll_input);

// The fixed step of scripted runs: each frame the program shows (a presented
// frame, or a frame of a movie) moves the game's clock on by exactly one
// period, whatever the wall time, so that the same input script reaches every
// stage at the same frame on any machine at any load (win::SetFixedStep says
// what follows the clock). ORVEN4_FIXED_STEP=N sets N frames a second of the
// game's time (1 to 1000), 0 turns it off; without it the fixed step is on at
// 60 frames a second when ORVEN4_INPUT names a script, else off. Frames are
// still presented at the display's pace, unless "N,unpaced" asks for them as
// fast as the machine draws them.
struct FixedStepChoice {
    int frames_per_second = 0;  // 0: off
    bool paced = true;
    std::string error;  // why the value does not read ("" when it does)
};
FixedStepChoice choose_fixed_step(const char* fixed_step, const char* input);

// Reads the choice from the environment and turns the fixed step on or off;
// called first thing at the start, before anything reads the game's time.
// False, with the reason on standard error, when ORVEN4_FIXED_STEP does not read.
bool start_fixed_step();


}  // namespace app
