// What the framed-window files share: the list, the active window, the shared
// skin, the default style, the layout record and the input state.
#pragma once
#include <cstdint>

#include "ui/frame_window.h"

namespace frame_window_detail {

struct Globals {
    CFrameWindow::List windows;
    CFrameWindow* active = nullptr;
    D3DTexture* frame_skin[5] = {};
    win::LOGFONTA default_font;
    bool record_read = false;
    int32_t record[16] = {};
    InputState input;
};

Globals& globals();
// The mouse's wheel rest value (0 without an input object).
int WheelRest();
// Releases the five slots and loads the images of a base path that exist
// (an empty path only releases them).
bool LoadSkinImages(D3DTexture* (&slots)[5], const resource_path_t& base_path);
// The base path of a bare skin name (path key 22); empty for none or a refused name.
resource_path_t SkinBasePath(const char* base_name);

}  // namespace frame_window_detail
