/*
 * Holds the process's single copy of the game settings and moves values between it and the
 * settings store. Separate functions read the groups needed for start-up, launch, network, pad and
 * so on; a missing value leaves what is in memory, which begins as the struct's default. Unusable
 * screen sizes and colours are replaced in memory as they are read. The "SafetyQuit" marker can be
 * written on a thread of its own, and the functions that settle it wait for that thread first. The
 * small queries at the end answer mainly from the same copy.
 */
#include "shell/game_settings.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "foundation/system/checksums.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "foundation/system/settings.h"
#include "foundation/system/start_values.h"
#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "media/settings_view.h"
#include "platform/win32/windows.h"

namespace shell {
namespace {

GameSettings g_settings;

// Hue runs from 0 to 359, so 360 is already out of range; the other components include 255.
bool hsv_in_range(const WndColorHsv& c) {
    return c.hue >= 0 && c.hue < 360 && c.saturation >= 0 && c.saturation <= 255 && c.value >= 0 && c.value <= 255 &&
           c.alpha >= 0 && c.alpha <= 255;
}

// A stored DWORD replaces *value; a missing one leaves it.
void read_int(const char* name, int32_t* value) {
    *value = int32_t(read_setting_dword_or(kMainSection, name, DWORD(*value)));
}

// Tells a missing value from a stored one, which read_int cannot do.
bool is_stored(const char* name) { return query_setting(HKEY_CURRENT_USER, kMainSection, name, nullptr, nullptr) != 0; }

}  // namespace

GameSettings& game_settings() { return g_settings; }

// Returned by value: a setting changed later does not show in a view taken earlier.
media_settings_t media_settings_view() {
    media_settings_t m;
    m.image_cache = g_settings.EnableImageCache != 0;
    m.shaders = g_settings.ShaderEnable != 0;
    m.mip_maps = g_settings.MipMap != 0;
    m.voice_power = g_settings.VoicePower != 0;
    return m;
}

// Only the copy in memory goes back to its defaults; the store is not touched.
void reset_game_settings() { g_settings = GameSettings{}; }

namespace {
const foundation::StateReset kGameSettingsReset("shell.game_settings", foundation::kShellLayer, reset_game_settings);
}  // namespace

int default_enable_image_cache(uint64_t physical_memory_bytes) {
    return physical_memory_bytes >= 0x40000000ull ? 1 : 0;
}

// Returns whether either side was changed. Zero or negative sizes get the default first, and the
// default is then held to the maximum as well. A maximum of 0 means no limit: with maximums of
// 1920 and 0, a stored 5000x900 becomes 1920x900.
bool clamp_screen_size(int32_t* width, int32_t* height, int64_t max_width, int64_t max_height) {
    const int32_t w = *width, h = *height;
    if (*width <= 0) *width = kDefaultScreenWidth;
    if (*height <= 0) *height = kDefaultScreenHeight;
    if (max_width > 0 && *width > max_width) *width = int32_t(max_width);
    if (max_height > 0 && *height > max_height) *height = int32_t(max_height);
    return *width != w || *height != h;
}

namespace {
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

DWORD hsv_to_argb(const WndColorHsv& c) {
    // Stored components can be anything: hue is taken modulo 360, the others
    // are held to 0..255, and the arithmetic is 64-bit.
    const int64_t a = clamp64(c.alpha, 0, 255);
    const int64_t v = clamp64(c.value, 0, 255);
    const int64_t s = clamp64(c.saturation, 0, 255);
    // Without saturation the hue has no effect, and the colour is a grey of the given value.
    if (s == 0) {
        const DWORD g = DWORD(v);
        return (DWORD(a) << 24) | (g << 16) | (g << 8) | g;
    }
    // The remainder of a negative number is negative in C++, hence the second step: -30 becomes
    // 330.
    const int64_t hue = ((int64_t(c.hue) % 360) + 360) % 360;
    const int64_t f = hue % 60;
    const int64_t sector = hue / 60;
    // p is the weakest component, q falls and t rises across a sector of 60 degrees; 15300 is 255
    // * 60, which keeps the fractions in integers. Hue 90 with saturation and value 255 is sector
    // 1 with f = 30, so p = 0 and q = 7650 * 255 / 15300 = 127, giving red 127, green 255, blue 0.
    const int64_t p = (255 - s) * v / 255;
    const int64_t q = (15300 - s * f) * v / 15300;
    const int64_t t = (15300 - (60 - f) * s) * v / 15300;
    int64_t r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        // Only sector 5 gets here, as hue is at most 359.
        default: r = v; g = p; b = q; break;
    }
    return (DWORD(a) << 24) | ((DWORD(r) & 0xFF) << 16) | ((DWORD(g) & 0xFF) << 8) | (DWORD(b) & 0xFF);
}

WndColorHsv argb_to_hsv(DWORD argb) {
    int32_t a = int32_t((argb >> 24) & 0xFF), r = int32_t((argb >> 16) & 0xFF);
    int32_t g = int32_t((argb >> 8) & 0xFF), b = int32_t(argb & 0xFF);
    int32_t mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    WndColorHsv c;
    c.alpha = a;
    c.value = mx;
    // Greys return early, which also keeps both divisions below from dividing by zero: black has
    // equal components too.
    if (mx == mn) {
        c.hue = 0;
        c.saturation = 0;
        return c;
    }
    int32_t d = mx - mn;
    // The strongest component picks the third of the colour circle, and the difference of the
    // other two gives the offset. Integer division loses a little: red 127, green 255, blue 0
    // gives -7620 / 255 = -29, plus 120 = 91, although hsv_to_argb makes that colour from hue 90.
    int32_t h;
    if (r == mx) h = (g - b) * 60 / d;
    else if (g == mx) h = (b - r) * 60 / d + 120;
    else h = (r - g) * 60 / d + 240;
    // Only the red case can be negative: red 255, green 0, blue 128 gives -30, which becomes 330.
    if (h < 0) h += 360;
    c.hue = h;
    c.saturation = d * 255 / mx;
    return c;
}

int read_crash_marker_settings() {
    GameSettings& s = g_settings;
    read_int("SafetyQuit", &s.SafetyQuit);
    if (s.SafetyQuit != 0) {
        // SafetyPause matters only when the marker is set. If both are, PauseInactive is written
        // to the store as well, so that read_startup_settings, which reads it again, does not
        // bring back an older value.
        read_int("SafetyPause", &s.SafetyPause);
        if (s.SafetyPause != 0) {
            s.PauseInactive = 1;
            write_setting_dword(kMainSection, "PauseInactive", 1);
        }
    }
    return s.SafetyQuit;
}

// A volume above 100 returns to its default and is not cut to 100.
void check_volume_ranges(GameSettings& s) {
    const GameSettings defaults;
    if (s.SoundVolume > 100) s.SoundVolume = defaults.SoundVolume;
    if (s.MusicVolume > 100) s.MusicVolume = defaults.MusicVolume;
    if (s.VoiceVolume > 100) s.VoiceVolume = defaults.VoiceVolume;
}

void read_startup_settings() {
    GameSettings& s = g_settings;
    read_int("MsgSkipUnseen", &s.MsgSkipUnseen);
    read_int("MsgSkipLowCancel", &s.MsgSkipLowCancel);
    read_int("TextSpeed", &s.TextSpeed);
    read_int("MsgAutoInterval", &s.MsgAutoInterval);
    read_int("MsgAutoUnit", &s.MsgAutoUnit);
    read_int("MsgAutoNoVoiceToSkip", &s.MsgAutoNoVoiceToSkip);
    read_int("MsgUseRuby", &s.MsgUseRuby);
    read_int("MsgAlreadyColor", &s.MsgAlreadyColor);
    read_int("MsgBtnAutoHide", &s.MsgBtnAutoHide);
    read_int("VoiceSkip", &s.VoiceSkip);
    read_int("MasterVolume", &s.MasterVolume);
    read_int("SoundVolume", &s.SoundVolume);
    read_int("MusicVolume", &s.MusicVolume);
    read_int("VoiceVolume", &s.VoiceVolume);
    read_int("MasterMute", &s.MasterMute);
    read_int("SoundMute", &s.SoundMute);
    read_int("MusicMute", &s.MusicMute);
    read_int("VoiceMute", &s.VoiceMute);
    read_int("VoicePower", &s.VoicePower);
    read_int("MusicDevice", &s.MusicDevice);
    read_int("AdvEffectEnable", &s.AdvEffectEnable);
    // The image cache defaults to on with at least 1 GiB of physical memory.
    s.EnableImageCache = default_enable_image_cache(get_total_physical_memory());
    // Read after the computed default, so a stored choice wins over the memory size, even a stored
    // 0.
    read_int("EnableImageCache", &s.EnableImageCache);
    read_int("LimitDifferenceCG", &s.LimitDifferenceCG);
    read_int("PauseInactive", &s.PauseInactive);
    read_int("MipMap", &s.MipMap);
    read_int("DwmComposition", &s.DwmComposition);
    read_int("MovieSkip", &s.MovieSkip);
    read_int("EvrMode2", &s.EvrMode2);
    read_int("HSceneSkip", &s.HSceneSkip);
    read_int("ShadowEnable", &s.ShadowEnable);
    read_int("GlareEnable", &s.GlareEnable);
    read_int("BumpEnable", &s.BumpEnable);
    read_int("ReflectLevel", &s.ReflectLevel);

    // The window colour: the HSV record when exactly 16 bytes are stored, else the packed form.
    BYTE hsv[16];
    DWORD got = 0;
    if (read_setting(kMainSection, "WndColorHSV", hsv, sizeof hsv, &got) && got == sizeof hsv) {
        int32_t f[4];
        // Each component is four bytes, lowest first: 2C 01 00 00 is 300.
        for (int i = 0; i < 4; ++i)
            f[i] = int32_t(DWORD(hsv[i * 4]) | (DWORD(hsv[i * 4 + 1]) << 8) | (DWORD(hsv[i * 4 + 2]) << 16) |
                           (DWORD(hsv[i * 4 + 3]) << 24));
        s.WndColorHSV = WndColorHsv{f[0], f[1], f[2], f[3]};
        // The colour is worked out before the range check, because the repair below derives the
        // record from it. A stored hue of 400 with the rest at 255 counts as 40 and gives
        // FFFFAA00, from which argb_to_hsv returns hue 40.
        s.WndColor = hsv_to_argb(s.WndColorHSV);
        // Out-of-range components are replaced by the ones of the colour they give.
        if (!hsv_in_range(s.WndColorHSV)) {
            log_printf("settings: \"WndColorHSV\" is out of range; the colour %08X is used", unsigned(s.WndColor));
            s.WndColorHSV = argb_to_hsv(s.WndColor);
        }
    } else {
        s.WndColor = read_setting_dword_or(kMainSection, "WndColor", s.WndColor);
        // The record is derived from the packed colour, so the two forms agree whichever was
        // stored.
        s.WndColorHSV = argb_to_hsv(s.WndColor);
    }

    read_int("BalloonEnable", &s.BalloonEnable);
    read_int("BalloonTime", &s.BalloonTime);
    read_int("CursorAutoMove", &s.CursorAutoMove);
    read_int("CursorSpeed", &s.CursorSpeed);
    read_int("CursorImage", &s.CursorImage);
    read_int("WindowDisguiseType", &s.WindowDisguiseType);
    read_int("FullScreenDisguiseType", &s.FullScreenDisguiseType);
    read_int("CaptureFormat", &s.CaptureFormat);
    read_int("BattleTestWords", &s.BattleTestWords);
    read_int("DungeonTestWords", &s.DungeonTestWords);
    read_int("EffTestOverlay", &s.EffTestOverlay);
    s.ScriptInstructionLimit = read_setting_dword_or(kMainSection, "ScriptInstructionLimit", s.ScriptInstructionLimit);
    // A limit of 0 does not mean unlimited; it brings back the default, as with the memory limit
    // below.
    if (s.ScriptInstructionLimit == 0) s.ScriptInstructionLimit = GameSettings{}.ScriptInstructionLimit;
    s.ScriptMemoryLimit = read_setting_dword_or(kMainSection, "ScriptMemoryLimit", s.ScriptMemoryLimit);
    if (s.ScriptMemoryLimit == 0) s.ScriptMemoryLimit = GameSettings{}.ScriptMemoryLimit;
    check_volume_ranges(s);
}

// Returns whether the player's network choice is stored. AutoUpdate is left alone until it is,
// since its first value is copied from that choice.
bool read_network_settings() {
    GameSettings& s = g_settings;
    bool stored = is_stored("ConnectNetwork");
    read_int("ConnectNetwork", &s.ConnectNetwork);
    if (stored) settle_auto_update();
    return stored;
}

// One non-empty address of the two is enough.
bool network_configured() {
    // A stored text's size counts its terminator: an empty address is 1 byte.
    for (const char* name : {"InfoServer", "UpdateServer"}) {
        DWORD size = 0;
        if (query_setting(HKEY_CURRENT_USER, "net", name, &size, nullptr) && size > 1) return true;
    }
    return false;
}

// ConnectNetwork must be up to date when this is called. The first time, AutoUpdate copies it and
// is stored; from then on the stored value stands, even if ConnectNetwork changes.
void settle_auto_update() {
    GameSettings& s = g_settings;
    if (is_stored("AutoUpdate")) {
        read_int("AutoUpdate", &s.AutoUpdate);
    } else {
        s.AutoUpdate = s.ConnectNetwork;
        write_setting_dword(kMainSection, "AutoUpdate", DWORD(s.AutoUpdate));
    }
}

void store_network_answer(int connect) {
    GameSettings& s = g_settings;
    s.ConnectNetwork = connect ? 1 : 0;
    write_setting_dword(kMainSection, "ConnectNetwork", DWORD(s.ConnectNetwork));
    settle_auto_update();
}

void read_launch_settings() {
    GameSettings& s = g_settings;
    read_int("ScreenWidth", &s.ScreenWidth);
    read_int("ScreenHeight", &s.ScreenHeight);
    // Kept for the log line, as the next steps overwrite the originals.
    const int32_t stored_width = s.ScreenWidth, stored_height = s.ScreenHeight;
    // No maximum is given here, so only zero and negative sizes are replaced.
    bool held = clamp_screen_size(&s.ScreenWidth, &s.ScreenHeight, 0, 0);
    // Each side is raised to its minimum separately, so a width that is large enough stays as
    // stored. The correction is made in memory only.
    if (s.ScreenWidth < kMinScreenWidth || s.ScreenHeight < kMinScreenHeight) {
        s.ScreenWidth = std::max(s.ScreenWidth, kMinScreenWidth);
        s.ScreenHeight = std::max(s.ScreenHeight, kMinScreenHeight);
        held = true;
    }
    if (held)
        log_printf("settings: the stored screen size %dx%d is unusable; %dx%d is used", int(stored_width),
                   int(stored_height), int(s.ScreenWidth), int(s.ScreenHeight));
    read_int("RefreshRate", &s.RefreshRate);
    read_int("Fullscreen", &s.Fullscreen);
    read_int("Fullcolor", &s.Fullcolor);
    read_int("DepthFormat", &s.DepthFormat);
    read_int("Vsync", &s.Vsync);
    read_int("DevType", &s.DevType);
    read_int("DrawMode", &s.DrawMode);
    read_int("HWCursor", &s.HWCursor);
    read_int("ShaderEnable", &s.ShaderEnable);
    read_int("WheelEnable", &s.WheelEnable);
    read_reduce_settings();
}

void read_reduce_settings() {
    read_int("FieldReduce", &g_settings.FieldReduce);
    read_int("CharReduce", &g_settings.CharReduce);
}

void read_message_font_setting() {
    GameSettings& s = g_settings;
    std::array<uint8_t, 60> font{};
    DWORD got = 0;
    // A record of any other size is ignored, and both the font and its flag keep their state.
    if (read_setting(kMainSection, "MessageFont", font.data(), DWORD(font.size()), &got) && got == font.size()) {
        s.MessageFont = font;
        s.message_font_stored = true;
    }
}

void read_texture_filter_settings() {
    read_int("TextureFilterMin", &g_settings.TextureFilterMin);
    read_int("TextureFilterMag", &g_settings.TextureFilterMag);
}

void read_adv_nude_setting() { read_int("AdvNude", &g_settings.AdvNude); }

bool read_window_rect_setting() {
    BYTE b[16];
    DWORD got = 0;
    // A missing record or one of the wrong size leaves the rectangle and its flag untouched.
    if (!read_setting(kMainSection, "WindowRect", b, sizeof b, &got) || got != sizeof b) return false;
    LONG f[4];
    for (int i = 0; i < 4; ++i)
        f[i] = LONG(DWORD(b[i * 4]) | (DWORD(b[i * 4 + 1]) << 8) | (DWORD(b[i * 4 + 2]) << 16) |
                    (DWORD(b[i * 4 + 3]) << 24));
    g_settings.WindowRect = RECT{f[0], f[1], f[2], f[3]};
    g_settings.window_rect_stored = true;
    return true;
}

void store_window_rect_setting(const RECT& rect) {
    LONG f[4] = {rect.left, rect.top, rect.right, rect.bottom};
    BYTE b[16];
    // Lowest byte first, the order read_window_rect_setting expects. Negative positions survive:
    // -8 is stored as F8 FF FF FF and reads back as -8.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) b[i * 4 + k] = BYTE(DWORD(f[i]) >> (8 * k));
    // Memory follows only a successful write, so the flag is not set for a rectangle that was
    // never stored.
    if (write_setting(kMainSection, "WindowRect", REG_BINARY, b, sizeof b)) {
        g_settings.WindowRect = rect;
        g_settings.window_rect_stored = true;
    }
}

void read_pad_settings() {
    GameSettings& s = g_settings;
    read_int("PadEnable", &s.PadEnable);
    read_int("PadState", &s.PadState);
    BYTE id[16];
    DWORD got = 0;
    // Either length is accepted, and PadIdentity's size then tells which it was; other lengths
    // leave it unchanged.
    if (read_setting(kMainSection, "PadIdentity", id, sizeof id, &got) && (got == 4 || got == 16))
        s.PadIdentity.assign(id, id + got);
}

namespace {
// The marker's write under way on its own thread, and what the store held
// before it.
struct SafetyQuitMark {
    // Joinable from begin_safety_quit_mark until the write is settled, which makes it the sign
    // that a mark is pending. A std::thread destroyed while joinable terminates the process, so a
    // begun mark must be kept, taken back or stored over before exit.
    std::thread writer;
    bool stored_before = false;
    DWORD before = 0;
};
SafetyQuitMark& safety_quit_mark() {
    static SafetyQuitMark m;
    return m;
}
// Returns once the marker's write has ended; true when one was begun.
bool finish_safety_quit_write() {
    SafetyQuitMark& m = safety_quit_mark();
    // False also after an earlier call has joined the thread, so settling the same mark twice does
    // nothing.
    if (!m.writer.joinable()) return false;
    m.writer.join();
    return true;
}
}  // namespace

void begin_safety_quit_mark() {
    // Assigning to a thread that is still joinable would terminate the process, so an earlier
    // write is finished first.
    finish_safety_quit_write();
    SafetyQuitMark& m = safety_quit_mark();
    DWORD v = 0;
    // Read before the thread starts; otherwise this could pick up the new 1 as the old value.
    m.stored_before = read_setting(kMainSection, "SafetyQuit", &v, 4, nullptr) != 0;
    m.before = v;
    // The thread only writes to the store and does not touch g_settings, which changes later in
    // keep_safety_quit_mark.
    m.writer = std::thread([] { write_setting_dword(kMainSection, "SafetyQuit", 1); });
}

void keep_safety_quit_mark() {
    if (finish_safety_quit_write()) g_settings.SafetyQuit = 1;
}

// Waits for the write first, so that a late 1 cannot land on top of the restored value. If nothing
// was stored before, the value is deleted and not set to 0.
void take_back_safety_quit_mark() {
    if (!finish_safety_quit_write()) return;
    const SafetyQuitMark& m = safety_quit_mark();
    if (m.stored_before) write_setting_dword(kMainSection, "SafetyQuit", m.before);
    else delete_setting(kMainSection, "SafetyQuit");
}

void store_safety_quit(int on) {
    // A pending mark's write must end first, or it could overwrite the value stored here.
    finish_safety_quit_write();
    g_settings.SafetyQuit = on;
    write_setting_dword(kMainSection, "SafetyQuit", DWORD(on));
}

void store_safety_pause(int on) {
    g_settings.SafetyPause = on;
    write_setting_dword(kMainSection, "SafetyPause", DWORD(on));
}

// Returns the value from before the marking: on an empty store the first call returns 0 and stores
// 1, and the next call returns 1.
int read_and_mark_staff_skip() {
    GameSettings& s = g_settings;
    DWORD v = 0;
    bool stored = read_setting(kMainSection, "StaffSkip", &v, 4, nullptr) != 0;
    s.StaffSkip = stored ? int32_t(v) : 0;
    if (!stored || s.StaffSkip == 0) write_setting_dword(kMainSection, "StaffSkip", 1);
    return s.StaffSkip;
}

void store_window_colour_settings() {
    GameSettings& s = g_settings;
    store_setting_dword(kMainSection, "WndColor", s.WndColor, kDefaultWndColor);
    const WndColorHsv def;
    // Both records use the byte order read_startup_settings reads. The second is the default
    // colour, not the one last stored.
    BYTE now[16], old[16];
    int32_t a[4] = {s.WndColorHSV.hue, s.WndColorHSV.saturation, s.WndColorHSV.value, s.WndColorHSV.alpha};
    int32_t d[4] = {def.hue, def.saturation, def.value, def.alpha};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            now[i * 4 + k] = BYTE(DWORD(a[i]) >> (8 * k));
            old[i * 4 + k] = BYTE(DWORD(d[i]) >> (8 * k));
        }
    write_setting_if_changed(kMainSection, "WndColorHSV", REG_BINARY, now, 16, old, 16);
}

bool is_glare_enabled() { return g_settings.GlareEnable != 0; }
bool is_shadow_enabled() { return g_settings.ShadowEnable != 0; }
bool is_bump_enabled() { return g_settings.BumpEnable != 0; }
bool is_network_enabled() { return g_settings.ConnectNetwork != 0; }
bool is_cursor_auto_move_enabled() { return g_settings.CursorAutoMove != 0; }

// Needs the setting, a running input object, a mouse among its devices and a positive wheel
// threshold.
bool is_wheel_available() {
    const DIApplication* in = g_DIApplication;
    return g_settings.WheelEnable != 0 && in && (in->deviceFlags & kInputMouse) && in->wheelThreshold > 0;
}

// A positive EvrMode2 forces the renderer on and a negative one forces it off; 0 leaves the choice
// to the system, with Vista or later using it.
bool use_evr_renderer() {
    if (g_settings.EvrMode2 > 0) return true;
    if (g_settings.EvrMode2 < 0) return false;
    return (get_system_info()->os_flags & OS_VISTA_OR_LATER) != 0;
}

// True for Vista and Windows 7 only: from Windows 8 on, desktop composition cannot be switched
// off.
bool can_switch_composition() {
    uint32_t f = get_system_info()->os_flags;
    return (f & OS_VISTA_OR_LATER) && !(f & OS_8_OR_LATER);
}

int get_field_reduce() { return g_settings.FieldReduce; }
int get_reflect_level() { return g_settings.ReflectLevel; }
int get_char_reduce() { return g_settings.CharReduce; }

}  // namespace shell
