// Screenshots: the view rectangle of the frame saved as an image file in the
// user folder's "ss" sub-folder, named by the local time to the second, in the
// format chosen by "CaptureFormat".
#pragma once
#include <string>

namespace app {

inline constexpr int kCmdSaveScreenshot = 41005;
inline constexpr int kCmdSaveAndPostScreenshot = 41006;
inline constexpr int kCmdCaptureJpeg = 41007;
inline constexpr int kCmdCapturePng = 41008;

// The file extension of a "CaptureFormat" value (".bmp", ".jpg", ".png",
// ".dds", ".dib"); "" for the values that name no image format of ours.
const char* capture_extension(int format);

// The screenshot folder: the user folder and "ss".
std::string screenshot_folder();

// Creates the screenshot folder when it is missing and opens it with the
// shell verb "open". False when it cannot be made or opened.
bool open_screenshot_folder();

// Saves the view rectangle of render target 0 (no sound). The saved path, or
// "" when nothing was saved.
std::string save_screenshot();

// Commands 41005 and 41006: the shutter sound, the save, and for 41006 the
// offer to post the picture.
void take_screenshot(bool offer_posting);

// Commands 41007 and 41008: "CaptureFormat" set to JPEG (1) or PNG (3) and
// stored (the default, while nothing is stored, is not).
void select_capture_format(int format);

}  // namespace app
