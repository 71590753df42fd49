// Captures of presented frames for tests and benchmarks: the environment
// variable ORVEN4_CAPTURE = "N:FILE.png[,N:FILE.png...]" names frames by their
// number (counted from 1 among the presented frames) and the PNG files that
// receive each one's view rectangle. After the last capture the program ends
// through its normal shut-down.
//
// ORVEN4_KEYS = "N:VK[,N:VK...]" (for tests) posts a key press (key down
// and key up of the virtual key VK, a decimal number) to the main window at
// presented frame N, the way the keyboard does.
#pragma once
#include <string>
#include <vector>

namespace app {

struct FrameCaptureRequest {
    int frame = 0;
    std::string file;
};

// The requests of a value, ordered by frame; entries that do not read
// ("N:FILE" with N >= 1 and a file name) are left out, each with one log line.
std::vector<FrameCaptureRequest> parse_frame_captures(const char* value, const char* variable = "ORVEN4_CAPTURE");

// Whether ORVEN4_CAPTURE asks for captures or ORVEN4_KEYS for keys (read once).
bool frame_captures_requested();

// Called with the frame about to be presented (its back buffer complete):
// counts it and writes the captures due at its number; after the last one
// it asks the program to end. Posts the keys due at its number.
void capture_presented_frame();

}  // namespace app
