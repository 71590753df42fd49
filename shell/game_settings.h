// The game's user settings: the values of section "main" of the product key,
// one process-wide record with the built-in defaults. Start-up reads them in
// the table's order; the dialogs edit and store them; the rest of the program
// reads the record or the getters below.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "media/settings_view.h"
#include "platform/win32/types.h"

namespace shell {

inline constexpr const char* kMainSection = "main";

// Window colour record (value "WndColorHSV", 16 bytes): hue 0..359, saturation,
// value and alpha 0..255.
struct WndColorHsv {
    int32_t hue = 0, saturation = 0, value = 255, alpha = 200;
    friend bool operator==(const WndColorHsv&, const WndColorHsv&) = default;
};
inline constexpr win::DWORD kDefaultWndColor = 0xC8FFFFFFu;

win::DWORD hsv_to_argb(const WndColorHsv& hsv);
WndColorHsv argb_to_hsv(win::DWORD argb);

struct GameSettings {
    // Read at start-up, in this order.
    int32_t MsgSkipUnseen = 0;
    int32_t MsgSkipLowCancel = 0;
    int32_t TextSpeed = 8;
    int32_t MsgAutoInterval = 1000;
    int32_t MsgAutoUnit = 60;
    int32_t MsgAutoNoVoiceToSkip = 0;
    int32_t MsgUseRuby = 1;
    int32_t MsgAlreadyColor = 0;
    int32_t MsgBtnAutoHide = 0;
    int32_t VoiceSkip = 0;
    int32_t MasterVolume = 100;
    int32_t SoundVolume = 95;
    int32_t MusicVolume = 35;
    int32_t VoiceVolume = 100;
    int32_t MasterMute = 0;
    int32_t SoundMute = 0;
    int32_t MusicMute = 0;
    int32_t VoiceMute = 0;
    int32_t VoicePower = 0;
    int32_t MusicDevice = 1;
    int32_t AdvEffectEnable = 1;
    int32_t EnableImageCache = 1;  // default from the physical memory (default_enable_image_cache)
    int32_t LimitDifferenceCG = 0;
    int32_t PauseInactive = 0;
    int32_t MipMap = 1;
    int32_t DwmComposition = 1;
    int32_t MovieSkip = 0;
    int32_t EvrMode2 = 0;
    int32_t HSceneSkip = 1;
    int32_t ShadowEnable = 1;
    int32_t GlareEnable = 1;
    int32_t BumpEnable = 1;
    int32_t ReflectLevel = 1;
    WndColorHsv WndColorHSV{};
    win::DWORD WndColor = kDefaultWndColor;
    int32_t BalloonEnable = 1;
    int32_t BalloonTime = 500;
    int32_t CursorAutoMove = 1;
    int32_t CursorSpeed = 4;
    int32_t CursorImage = 2;
    int32_t WindowDisguiseType = 2;
    int32_t FullScreenDisguiseType = 2;
    int32_t CaptureFormat = 1;
    // The battle's test words (typed with the application key held); off unless stored as 1.
    int32_t BattleTestWords = 0;
    // The dungeon's test words and Tab+Shift without encounters; off unless stored as 1.
    int32_t DungeonTestWords = 0;
    // The effect-test mode's red frames over its scene objects; off unless stored as 1.
    int32_t EffTestOverlay = 0;
    // Lua instructions one script call may run before it fails (0 stored: this default).
    uint32_t ScriptInstructionLimit = 100000000;
    // Megabytes the script state may hold before allocations fail (0 stored: this default).
    uint32_t ScriptMemoryLimit = 1024;
    // Network: asked for when not stored.
    int32_t ConnectNetwork = 0;
    int32_t AutoUpdate = 0;
    // Crash marker, read first of all.
    int32_t SafetyQuit = 0;
    int32_t SafetyPause = 0;
    // After the launch dialog: a LOGFONTA of exactly 60 bytes, else the default preset.
    bool message_font_stored = false;
    std::array<uint8_t, 60> MessageFont{};
    // After device creation.
    int32_t TextureFilterMin = 1;
    int32_t TextureFilterMag = 1;
    // After the first script starts.
    int32_t AdvNude = 0;
    // Launch dialog.
    int32_t ScreenWidth = 1024;
    int32_t ScreenHeight = 576;
    int32_t RefreshRate = 0;
    int32_t Fullscreen = 0;
    int32_t Fullcolor = 1;
    int32_t DepthFormat = 0;
    int32_t Vsync = 1;
    int32_t DevType = 1;
    int32_t DrawMode = 0;
    int32_t HWCursor = 1;
    int32_t ShaderEnable = 1;
    int32_t WheelEnable = 1;
    int32_t FieldReduce = 0;
    int32_t CharReduce = 0;
    // Window creation and mode switches: the last windowed rectangle, when stored.
    bool window_rect_stored = false;
    win::RECT WindowRect{};
    // Pads (after Direct3D).
    int32_t PadEnable = 1;
    int32_t PadState = 0;
    std::vector<uint8_t> PadIdentity;  // empty, 4 bytes (XInput user) or 16 bytes (DirectInput instance)
    // Staff roll.
    int32_t StaffSkip = 0;
};

// The default screen size, used when the stored one is unusable or fails.
inline constexpr int32_t kDefaultScreenWidth = 1024;
inline constexpr int32_t kDefaultScreenHeight = 576;
// The smallest stored screen size the game takes: the narrowest size the
// launch dialog offers (800 x 600) and the standard height (1024 x 576). A
// stored side below it is raised to it (only the display's own size may
// make the window smaller).
inline constexpr int32_t kMinScreenWidth = 800;
inline constexpr int32_t kMinScreenHeight = 576;
// The largest side of the window's client area (any stored size is held to it).
inline constexpr int32_t kMaxWindowSide = 16384;

// Makes a stored screen size usable: a side of 0 or less takes the default,
// and each side is at most max_width x max_height (a bound of 0 or less is no
// bound). True when the size changed.
bool clamp_screen_size(int32_t* width, int32_t* height, int64_t max_width, int64_t max_height);

// The one record. Its defaults are in place before anything reads it.
GameSettings& game_settings();
// What the media layer reads of the record (image cache, shaders, mip-maps,
// voice gain), at each call; the wiring installs it as the media layer's
// settings source.
media_settings_t media_settings_view();
// Back to the built-in defaults (tests; start-up of a fresh record).
void reset_game_settings();

// "EnableImageCache" defaults to 1 with at least 1 GiB of physical memory.
int default_enable_image_cache(uint64_t physical_memory_bytes);

// First of all: "SafetyQuit", and "SafetyPause" only when "SafetyQuit" is non-zero.
// When both are set, "PauseInactive" is switched on in memory and in the store.
// Returns SafetyQuit.
int read_crash_marker_settings();
// The start-up rows from "MsgSkipUnseen" to "CaptureFormat" in the table's
// order, the window colour in either form, then the volume range check.
void read_startup_settings();
// Volumes above 100 go back to their defaults; "MasterVolume" is taken as stored.
void check_volume_ranges(GameSettings& s);
// "ConnectNetwork" and "AutoUpdate". Returns false when "ConnectNetwork" is not
// stored: the caller asks and passes the answer to store_network_answer.
bool read_network_settings();
// Whether a base address of the information or update service is configured:
// a non-empty "InfoServer" or "UpdateServer" in the section "net". Without one
// the game has nothing to connect to, so nothing asks about the network.
bool network_configured();
// Stores the answer (1 or 0) as "ConnectNetwork", and "AutoUpdate" equal to it
// when that is not stored yet.
void store_network_answer(int connect);
// When "AutoUpdate" is absent it takes "ConnectNetwork" and is stored.
void settle_auto_update();
// The launch dialog rows ("ScreenWidth" to "CharReduce").
void read_launch_settings();
// "FieldReduce" and "CharReduce" again (the launch page refresh).
void read_reduce_settings();
void read_message_font_setting();
void read_texture_filter_settings();
void read_adv_nude_setting();
// "WindowRect": taken only when exactly 16 bytes are stored.
bool read_window_rect_setting();
void store_window_rect_setting(const win::RECT& rect);
// "PadEnable", "PadState" and "PadIdentity" (4 or 16 bytes).
void read_pad_settings();
// The crash marker and the background flag. store_safety_quit first waits
// for a marker set aside (below).
void store_safety_quit(int on);
// The crash marker set early in the start, its write (two waits for the
// disk) on a thread of its own while the start goes on: begin notes what
// the store holds and starts the write of 1; keep waits for it and makes
// the record's SafetyQuit 1 (from then on the marker is in the file, as
// store_safety_quit(1) would have it); take back, for a start that ends
// before keep, waits for it and stores again what was there before (the
// value, or none). Keep and take back do nothing without a begin.
void begin_safety_quit_mark();
void keep_safety_quit_mark();
void take_back_safety_quit_mark();
void store_safety_pause(int on);
// The staff roll: reads "StaffSkip"; when it was not stored or is 0, stores 1
// while the record keeps the value read. Returns the value read.
int read_and_mark_staff_skip();
// The message page: WndColor with store_setting_dword, WndColorHSV with
// write_setting_if_changed, both against their defaults.
void store_window_colour_settings();

// Getters of the settings alone.
bool is_glare_enabled();
bool is_shadow_enabled();
bool is_bump_enabled();
bool is_network_enabled();
bool is_cursor_auto_move_enabled();
// "WheelEnable" is on and the input object has a mouse with a wheel.
bool is_wheel_available();
// "EvrMode2" positive, or 0 on Windows Vista or later (os flags of the system report).
bool use_evr_renderer();
// Vista or later and not 8 or later.
bool can_switch_composition();
int get_field_reduce();
// "ReflectLevel": the size level of the field's reflection targets (0 none).
int get_reflect_level();
int get_char_reduce();

}  // namespace shell
