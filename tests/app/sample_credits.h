// The sample game's credits (data/credits.dat) read on a captured frame: they
// roll in black on white, each line in the middle: "The Lantern Road" in the
// fixed gothic 60 high (its font 0), then 40 points, "Ilse" (font 2, 28 high)
// over "the lantern bearer" (font 3, 20 high), 20 points, "Bram" over "the
// gate warden", 40 points, and "Thank you for playing" (font 2).
#pragma once
#include <string>

#include "tests/support/program_run.h"

namespace samplecredits {

// What a frame shows of the credits.
struct Reading {
    bool all_lines = false;  // the four lines looked for are all on the frame
    bool placed = false;     // and each is in the middle, their tops as far apart
                             // as the lines' heights and the gaps between them
    std::string seen;        // the lines found and where, for messages
};

// Reads "The Lantern Road", "the lantern bearer", "the gate warden" and
// "Thank you for playing" on a 1024 x 576 frame.
Reading Read(const testsupport::CapturedFrame& frame);

}  // namespace samplecredits
