// Small services of the shell that the rest of the program calls: the
// frame-rate overlay, window placement, the message font, the pad choice in
// the settings, the support mail, the input method editor, web pages, the
// main window's activity and full-screen state, and the order of display modes.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "media/text/font_desc.h"
#include "platform/d3d9/d3d9types.h"
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

struct PadChoice;

namespace shell {

// ---- frame-rate overlay
// The switch (command "frame-rate overlay" toggles it).
int& fps_overlay_switch();
// While the switch is on: "FPS=..." with the display mode and formats at the
// view rectangle's top-left corner. frames / max(length, 0.1) is the rate.
void draw_fps_overlay(int frames, double length);
// The overlay text for these values (CP932).
std::string format_fps_overlay(int frames, double length, int width, int height, bool windowed, win::UINT refresh,
                               win::D3DFORMAT mode_format, win::D3DFORMAT depth_format);
// Releases the overlay's font (shut-down, tests).
void release_fps_overlay();

// ---- start-up notice
// A line the player is told once, over the first seconds of play (the
// start found no sound device, say): drawn by draw_startup_notice from the
// first frame it is drawn on, for kStartupNoticeSeconds, then never again.
inline constexpr double kStartupNoticeSeconds = 8.0;
// "" takes it away (and releases its font).
void set_startup_notice(const std::string& cp932);
// Draws the notice (white on a black shadow) at the view's top left, above
// where the screens put their titles and buttons.
void draw_startup_notice(double now);
// The notice's font: the default (message) face at the base font size
// (trunc(20 x the view scale), at least 12).
D3DFontDesc startup_notice_font(int base_font_size);
// The notice's text ("" when there is none).
const std::string& startup_notice();

// ---- window placement
// Stores "WindowRect" when the devices are ready and the window is windowed,
// not minimised and visible.
void save_window_rect();
// In windowed mode, moves the window (without resizing) to the stored
// position, or centres it, held inside the screen nearest to it.
void restore_window_position();
// The left (or top) edge of a window of size `size` at `at` held to the
// monitor's span [low, high): the monitor's edge when the window does not fit
// or reaches over the low edge, the far edge minus the size when it reaches
// over that, else `at`.
int64_t clamp_to_monitor(int64_t at, int64_t size, int64_t low, int64_t high);

// ---- message font
// "MessageFont" when exactly 60 bytes are stored, else the default preset;
// the message window takes it from media's message_font.
void load_message_font();
// A LOGFONTA from its 60 stored bytes (fields little-endian, in order).
win::LOGFONTA logfont_from_bytes(const uint8_t* bytes);

// ---- pads
struct PadIdentity {
    int kind = 0;               // 0 no pad wanted, 1 any pad, 2 an XInput user, 3 a DirectInput instance
    uint32_t index = 0;         // kind 2
    uint8_t identity[16] = {};  // kind 3
};
// "PadEnable" (default 1) and "PadState" (default 0) as truth values.
void read_pad_flags(bool* enabled, bool* state);
PadIdentity read_pad_identity(int pad_state);
// The XInput user index as a DWORD, or the 16-byte instance identity as binary.
bool store_pad_identity(const PadChoice& chosen);
// Stores "PadState" unless it is the default 0 while nothing is stored yet.
bool store_pad_state(int state);
// Deletes "PadEnable", "PadState" and "PadIdentity".
void reset_pad_settings();

// ---- support mail
// Puts the log (and "support.txt" of the program folder) on the clipboard
// and opens an addressed mail that asks the user to paste it. The address is
// the setting "SupportMail" of section "net"; without it the mail is not opened.
void send_support_mail(win::HWND owner);
// The mailto: address for these texts (CP932 in, percent-encoded out).
std::string support_mail_address(const std::string& address, const std::string& product);
// "SupportMail" holds an address the mail can go to (the menu greys its item otherwise).
bool support_mail_configured();

// ---- input method editor, web pages, window state
// Closes the window's input method editor when it is open.
void close_ime(win::HWND window);
// 0 opens `address` (http:// or https:// only); 1 home page, 2 product page,
// 3 add-on page, 5 shop page: the settings "HomePage", "ProductPage",
// "AddonPage", "ShopPage" of section "net" when set; other numbers do nothing.
// True when a page was opened.
bool open_web_site(int number, const char* address);
// Page `number` (1 to 5) of open_web_site has a web address set (the menu
// greys its item otherwise).
bool web_site_configured(int number);
// The active window is the main window.
bool IsMainWindowActive();
// The main window is in full-screen (or desktop) mode.
bool is_fullscreen();

// ---- display modes
// Order of the resolution lists: fewer bits per pixel first, then the smaller
// scale min(w / 1024, h / 576), then width, height, format and refresh rate.
// A strict total order over (width, height, format, refresh rate).
bool compare_display_modes(const win::D3DDISPLAYMODE& a, const win::D3DDISPLAYMODE& b);

// The settings section of the maker's addresses.
inline constexpr const char* kNetSection = "net";
// A text setting of section "net" ("" when not stored).
std::string NetSetting(const char* name);
// Whether a text starts with http:// or https:// (letter case ignored).
bool IsWebAddress(const char* address);


}  // namespace shell
