// Short movie clips made by the test with libavcodec: MPEG-4 video in AVI,
// one flat colour per frame, with an optional PCM sound track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

struct ClipSpec {
    int width = 64, height = 48;
    int fps = 10;
    std::vector<uint32_t> colours;  // one 0xRRGGBB per frame
    // When set, the left half of every frame is this colour instead.
    bool split = false;
    uint32_t left_colour = 0;
    bool audio = true;              // a 22050 Hz mono tone track as long as the video
};

// The clip's file bytes; empty (with a gtest failure) when making it failed.
std::string MakeClip(const ClipSpec& spec);

}  // namespace movietest
