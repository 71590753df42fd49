// The process-wide values of the shell: main thread only.
#pragma once
#include "platform/win32/types.h"

class DIApplication;
class DirectSound;

namespace shell {

struct ShellState {
    win::HINSTANCE instance = nullptr;
    win::HWND main_window = nullptr;
    int screen_width = 0, screen_height = 0;  // desktop size, read first thing
    // Device objects; the Direct3D one stays opaque here until its layer is wired in.
    void* d3d_application = nullptr;
    DIApplication* input_application = nullptr;  // g_DIApplication
    DirectSound* sound_device = nullptr;         // g_directSound
    const void* system_report = nullptr;
    int paused = 0;
    int active = 1;
    unsigned char windowed = 0;
    unsigned char devices_ready = 0;
    int dialog_box_mode = 0;
    unsigned char main_loop_running = 0;
    int quitting = 0;
    int draw_skip = 0;
    int repeat_step = 0;
    int pad_available = 0;
    int base_font_size = 0;
    double view_scale = 0.0;
    win::RECT view_rect;
    double game_speed = 1.0;
};

ShellState& shell_state();

// min(height / 576, width / 1024).
double compute_view_scale(int width, int height);
// The 1024x576 screen scaled by the view scale and centred in width x height.
win::RECT compute_view_rect(int width, int height);
// trunc(20 x min(height / 576, width x 1/1024)).
int compute_base_font_size(int width, int height);


}  // namespace shell
