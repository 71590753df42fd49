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
    bool screens_rehearsed = false;  // the backlog view was drawn once, unseen
};

FrameClock& frame_clock();

// poll_input: 1 from the message loop, 0 from the paint handler and dialogs.
void frame_step(int poll_input);

// The program's start calls this once: right after its first frame is shown,
// the backlog view is drawn once, unseen, so that the frame that first shows
// it does not wait for the driver to make the code for its drawing states. Without it (tests) nothing is drawn beyond the
// frames themselves.
void rehearse_screens_after_first_frame();


}  // namespace app
