// One frame of the whole game: timing, input, updates, drawing, presenting.
#pragma once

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
};

FrameClock& frame_clock();

// poll_input: 1 from the message loop, 0 from the paint handler and dialogs.
void frame_step(int poll_input);


}  // namespace app
