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

}  // namespace
