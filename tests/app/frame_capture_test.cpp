// The ORVEN4_CAPTURE value: frames and files, in frame order; entries that do
// not read are left out.
#include <gtest/gtest.h>

#include "app/frame_capture.h"

namespace {

std::string Text(const std::vector<app::FrameCaptureRequest>& requests) {
    std::string out;
    for (const auto& r : requests) out += std::to_string(r.frame) + "=" + r.file + ";";
    return out;
}

TEST(FrameCapture, ValuesReadAsFramesAndFilesInFrameOrder) {
    struct Case {
        const char* value;
        const char* requests;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"1:a.png", "1=a.png;"},
        {"60:/tmp/b.png,5:a.png", "5=a.png;60=/tmp/b.png;"},
        {"3:c:/x.png", "3=c:/x.png;"},  // the file keeps its own colons
        {",,2:a.png,", "2=a.png;"},
        {"0:a.png,-1:b.png,x:c.png,4:,:d.png,7", ""},
        {"99999999999999999999:a.png,2a:b.png, 3:c.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(app::parse_frame_captures(c.value)), c.requests) << (c.value ? c.value : "null");
}

// The ORVEN4_FRAME_TIMES line, as the benchmarks read it: "N WALL CPU DRIVER
// OTHER COMPILES ALL_COMPILES", the times with three decimals rounded to the
// nearest (an exact half to the even digit, as printf does), the counts whole.
TEST(FrameTimesLine, TimesWithThreeDecimalsAndWholeCounts) {
    struct Case {
        int frame;
        double wall, cpu;
        unsigned long long driver, other;
        long long compiles, all;
        const char* line;
    } cases[] = {
        {1, 16.6667, 0.0, 0, 0, -1, -1, "1 16.667 0.000 0 0 -1 -1\n"},
        {42, 0.0004, 0.2346, 3, 17, 0, 2, "42 0.000 0.235 3 17 0 2\n"},
        {13850, 1234567.891, 99.9996, 250, 1, 5, 9, "13850 1234567.891 100.000 250 1 5 9\n"},
        {7, 0.0625, 0.1875, 0, 0, 0, 0, "7 0.062 0.188 0 0 0 0\n"},  // exact halves
        {2, -0.0001, 3.0, 18446744073709551615ull, 0, -1, 0, "2 -0.000 3.000 18446744073709551615 0 -1 0\n"},
    };
    for (const Case& c : cases) {
        char line[app::kFrameTimesLineMax];
        const size_t n =
            app::format_frame_times_line(line, c.frame, c.wall, c.cpu, c.driver, c.other, c.compiles, c.all);
        EXPECT_EQ(std::string(line, n), c.line) << c.frame;
    }
}

// Times too large for the line stay within it and end it with its newline.
TEST(FrameTimesLine, HugeTimesKeepTheLineBounded) {
    char line[app::kFrameTimesLineMax];
    const size_t n = app::format_frame_times_line(line, 1, 1e300, -1e300, 1, 2, 3, 4);
    ASSERT_LE(n, sizeof line);
    EXPECT_EQ(line[n - 1], '\n');
    EXPECT_EQ(std::string(line, 2), "1 ");
}

}  // namespace
