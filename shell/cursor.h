// The game's mouse cursor: pictures described by "mainCursor.dat", shown
// through the device's hardware cursor ("HWCursor") or drawn by the frame
// step as a texture, with per-shape animation; and the glide that moves the
// mouse toward a point a menu asks for ("CursorAutoMove"). Main thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace shell {

inline constexpr size_t kCursorRecordSize = 360;
inline constexpr int kCursorShapes = 16;
// The shape that means "nothing applied": asking for it rebuilds the cursor at once.
inline constexpr int kCursorShapeRebuild = 5;
// One glide tick.
inline constexpr double kCursorGlideTick = 1.0 / 60.0;

// One record of "mainCursor.dat" (360 bytes, little-endian, no header).
struct CursorRecord {
    struct Animation {
        int32_t frames = 0;
        uint32_t duration_ms = 0;
    };
    std::string name;   // display name (CP932), up to 63 bytes
    std::string image;  // image file name; a leading '*' means the system arrow
    int32_t cell_width = 0, cell_height = 0;
    std::array<win::POINT, kCursorShapes> hot_spots{};
    std::array<Animation, kCursorShapes> animations{};

    bool is_picture() const { return !image.empty() && image[0] != '*'; }
};

// The records of a whole file: size / 360 of them; bytes past the last whole
// record are ignored. Never reads outside [data, data + size).
std::vector<CursorRecord> parse_cursor_table(const uint8_t* data, size_t size);

// The animation frame of a shape at `clock` seconds: trunc(clock / duration)
// mod frames. A shape with fewer than two frames, or a duration of 0 (a file
// value that would divide by zero), is not animated and stays on frame 0.
int cursor_frame(const CursorRecord::Animation& animation, double clock);

// "CursorImage" held to the records there are: [0, count - 1]; 0 when there
// are none (no table: the system arrow).
int clamp_cursor_image(int64_t image, size_t count);

// One glide step on one axis: (target - position) / speed, snapping onto the
// target when less than a pixel remains. A speed below 1 counts as 1, so the
// glide never divides by zero nor runs away from its target.
double cursor_glide_step(double position, int target, int speed);

// Reads "mainCursor.dat" (path key 10) into the table and clamps "CursorImage"
// (the result is also the default the settings page stores). False when the
// file cannot be read: the table stays empty.
bool load_cursor_table();
// The same from bytes in memory (tests, tools).
void set_cursor_table_bytes(const uint8_t* data, size_t size);
const std::vector<CursorRecord>& cursor_table();
// The "CursorImage" value after the clamp at load.
int cursor_image_default();

// The refresh: rebuilds the cursor when the image, the shape or the animation
// frame changed. True when the cursor is as it should be.
bool update_cursor(double seconds);
// A shape other than 5 is applied at the next refresh; 5 marks the cursor as
// not applied and refreshes at once with a frame time of 0 (after any change
// of the device state).
void set_cursor_shape(int shape);
// The requested shape.
int get_cursor_shape();
// The hardware-cursor wish; the device is told only on change or with force.
void show_hardware_cursor(bool show, bool force);
// The table is loaded and the selected image is a picture (not the system arrow).
bool cursor_uses_picture();
// Moves the device's hardware cursor at once (screen coordinates).
void move_hardware_cursor(int x, int y);
// The main window saw the mouse move: with a picture cursor the system cursor
// is cleared and, with "HWCursor", the device cursor is shown at the pointer.
void cursor_mouse_moved();
// The mouse is over the window frame: the device cursor hides and the system
// arrow shows (with "HWCursor").
void cursor_over_frame();
// Releases the picture, the surface and the texture; back to the start state
// (the table stays).
void release_cursor();
// "HWCursor" is switched off in memory when the device has no colour
// hardware cursor.
void cap_hardware_cursor();
// Draws the software cursor (when there is one) at the mouse position less
// the hot spot of the requested shape.
void draw_software_cursor();

// The glide target in client coordinates (windowed) or screen coordinates
// (full screen); x < 0 stops the glide.
void set_cursor_move_target(int x, int y);
// Runs the glide for `seconds` in 1/60 s ticks.
void cursor_auto_move(double seconds);
// "CursorAutoMove" is on and a target is set.
bool is_cursor_auto_move_active();

// The window disguise shows no cursor shape of the game (shape 0 while it is
// active). The application installs the query; without one it is never active.
void set_cursor_disguise_query(bool (*active)());

// Tests: the state as it is, and back to the start (table included).
struct CursorDebugState {
    int requested_shape, applied_shape, applied_image;
    double clock;
    int hardware_wish, hardware_shown;
    win::POINT target;
    double tracked_x, tracked_y, glide_accumulator;
    bool has_image, has_surface, has_texture;
    int frame;
};
CursorDebugState cursor_debug_state();

}  // namespace shell
