/*
 * Does the shell's smaller jobs between the Windows API, the Direct3D device and the settings
 * store: texts drawn over the picture, window position, message font, pad choice, mail and web
 * pages. The two overlay texts create their fonts on the first draw that has a device, keep them
 * until released and remember a failed creation instead of retrying it every frame. Both are
 * placed by the view rectangle in shell_state(), which has to be filled in before they draw.
 * Addresses from the settings are checked before they are handed to Windows to open.
 */
#include "shell/small_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/font_offsets.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/input/pad_identity.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

int g_overlay_switch = 0;
// Owned here: created by draw_fps_overlay and given back by release_fps_overlay.
D3DFont* g_overlay_font = nullptr;
bool g_overlay_font_failed = false;

// A plain mail address: printable ASCII without blanks or URL delimiters.
bool IsPlainMailAddress(const std::string& a) {
    if (a.empty() || a.find('@') == std::string::npos) return false;
    // The refused signs have a meaning of their own in a mailto: link, as "?" starts its header
    // fields. The unsigned type makes bytes from 0x80 up compare as large values and fail, and
    // zero never reaches strchr, which would match it.
    for (unsigned char c : a)
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\`?&%#/:;,", c)) return false;
    return true;
}

// UTF-8 sources of two interface texts.
inline constexpr const char* kSupportSubject = ":サポート依頼";
inline constexpr const char* kSupportBody =
    "\r\nCtrlキーを押しながら、Vを押してください。\r\n前回動作時のレポートが貼り付けられます。\r\n";

// Puts the text on the clipboard (which it empties first); the log alone or nothing when absent.
void CopyReportToClipboard(HWND owner) {
    if (!OpenClipboard(owner)) return;
    // Emptying comes before SetClipboardData because it also makes the opening window the
    // clipboard's owner.
    EmptyClipboard();
    owned_file_buffer_t log = load_file_owned(resource_path_t::program_built(std::string(get_log_path())));
    if (log) {
        // The log is UTF-8; clipboard text is the engine's CP932.
        std::string text = text::Utf8ToCp932(std::string_view(static_cast<const char*>(log.data()), log.size()));
        owned_file_buffer_t support = load_file_owned(resource_path_t::from_key(4, "support.txt"));
        // Appended byte for byte, without the conversion the log gets, so the file has to be in
        // CP932 already.
        if (support) text.append(static_cast<const char*>(support.data()), support.size());
        if (HGLOBAL block = GlobalAlloc(GMEM_FIXED, text.size() + 1)) {
            std::memcpy(block, text.c_str(), text.size() + 1);
            // On success the system owns the block and it must not be freed here; after a failure
            // it is still ours.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        }
    }
    CloseClipboard();
}

// The monitor nearest to a rectangle: there is one screen, the primary one.
RECT MonitorRectNear(const RECT&) { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

bool IsWebAddress(const char* a) {
    if (!a) return false;
    auto starts = [a](const char* prefix) {
        size_t n = std::strlen(prefix);
        for (size_t i = 0; i < n; ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            // The end of a short text differs from the prefix character too, so the loop stops
            // there and does not read past it. The prefixes must be lower case, since only the
            // text's letters are folded.
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

// A text setting of section "net" ("" when not stored).
std::string NetSetting(const char* name) {
    char buffer[1024] = {};
    DWORD got = 0;
    // One byte is held back so that the zeroed buffer stays terminated. The length is then cut at
    // the first zero, because a stored string may count its own terminator in the size.
    if (!read_setting(kNetSection, name, buffer, sizeof buffer - 1, &got)) return std::string();
    return std::string(buffer, strnlen(buffer, got));
}


// ---- frame-rate overlay

int& fps_overlay_switch() { return g_overlay_switch; }

std::string format_fps_overlay(int frames, double length, int width, int height, bool windowed, UINT refresh,
                               D3DFORMAT mode_format, D3DFORMAT depth_format) {
    char text[256];
    // The floor of 0.1 avoids a division by zero on a very short interval: 3 frames in 0.0 show as
    // 30.00, while 30 frames in 0.5 show as 60.00.
    std::snprintf(text, sizeof text, "FPS=%.02f\r\n%dx%d(%s:%dHz)\r\n%s(%s)", double(frames) / std::max(length, 0.1),
                  width, height, windowed ? "Win" : "Full", int(refresh), D3D_FormatName(mode_format, nullptr),
                  D3D_FormatName(depth_format, nullptr));
    return text;
}

void draw_fps_overlay(int frames, double length) {
    if (!g_overlay_switch) return;
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* dev = app ? app->device : nullptr;
    if (!dev) return;
    if (!g_overlay_font) {
        if (g_overlay_font_failed) return;
        D3DFontDesc desc = overlay_font_preset();
        // 13 pixels at a width of 1024, in proportion elsewhere: 1920 gives 24. The size is fixed
        // when the font is created, so a new width takes effect after release_fps_overlay.
        desc.logfont.lfHeight = LONG(int64_t(game_settings().ScreenWidth) * 13 / 1024);
        g_overlay_font = D3D_CreateFontOrNull(desc);
        if (!g_overlay_font) {
            g_overlay_font_failed = true;
            return;
        }
    }
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3DDISPLAYMODE mode;
    // When the mode cannot be read, zeros are shown in place of uninitialised values.
    if (FAILED(dev->GetDisplayMode(0, &mode))) mode = D3DDISPLAYMODE{};
    const D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    std::string text = format_fps_overlay(frames, length, game_settings().ScreenWidth, game_settings().ScreenHeight,
                                          pp.Windowed != FALSE, mode.RefreshRate, mode.Format,
                                          pp.AutoDepthStencilFormat);
    const RECT& v = shell_state().view_rect;
    // The black copy goes first, two pixels down and right, so that the green text lies over its
    // own shadow.
    g_overlay_font->color = 0xff000000u;
    g_overlay_font->DrawString(v.left + 2, v.top + 2, text.c_str(), nullptr);
    g_overlay_font->color = 0xff00ff00u;
    g_overlay_font->DrawString(v.left, v.top, text.c_str(), nullptr);
}

void release_fps_overlay() {
    if (g_overlay_font) g_overlay_font->Release();
    g_overlay_font = nullptr;
    // Clearing the failure lets the next draw try to create the font again.
    g_overlay_font_failed = false;
}

// ---- start-up notice

namespace {
// The text, clock and font of the one notice. The font is a raw pointer that the struct owns but
// does not release itself, so ReleaseNotice has to be used to drop it.
struct StartupNotice {
    std::string text;
    double since = -1.0;  // the first frame's time; -1 before it
    D3DFont* font = nullptr;
    bool font_failed = false;
};
StartupNotice& Notice() {
    static StartupNotice n;
    return n;
}
void ReleaseNotice() {
    StartupNotice& n = Notice();
    // The release must come before the assignment, which overwrites the pointer and also clears
    // the text, the clock and the failure mark.
    if (n.font) n.font->Release();
    n = StartupNotice{};
}
}  // namespace

void set_startup_notice(const std::string& cp932) {
    if (cp932.empty()) return ReleaseNotice();  // shut-down: the font goes with the device
    // A new text restarts the clock but keeps a font that was already created.
    Notice().text = cp932;
    Notice().since = -1.0;
}

const std::string& startup_notice() { return Notice().text; }

D3DFontDesc startup_notice_font(int base_font_size) {
    D3DFontDesc desc = default_font_preset();
    // A negative height asks for the character height without the internal leading, where a
    // positive one would mean the whole cell. A base size of 20 gives -20, and 8 gives -12.
    desc.logfont.lfHeight = -LONG(std::max(base_font_size, 12));
    // A width of zero lets the font mapper choose one that suits the height.
    desc.logfont.lfWidth = 0;
    return desc;
}

void draw_startup_notice(double now) {
    StartupNotice& n = Notice();
    if (n.text.empty()) return;
    // The clock starts on the first call with a text, before the device is looked up, so calls
    // without a device use up the time too. A negative value means not started, so the caller's
    // time must not be negative.
    if (n.since < 0.0) n.since = now;
    if (now - n.since > kStartupNoticeSeconds) {
        ReleaseNotice();  // told once: gone for the rest of the run
        return;
    }
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* dev = app ? app->device : nullptr;
    if (!dev) return;
    if (!n.font) {
        if (n.font_failed) return;
        n.font = D3D_CreateFontOrNull(startup_notice_font(shell_state().base_font_size));
        if (!n.font) {
            n.font_failed = true;
            return;
        }
    }
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const RECT& v = shell_state().view_rect;
    // Half the font size, but at least 4 pixels: a base size of 20 gives 10.
    const int margin = std::max(4, shell_state().base_font_size / 2);
    const int x = int(v.left) + margin, y = int(v.top) + margin;
    // Nine black copies around the text form its outline, reaching one pixel up and left and two
    // pixels down and right. The white text has to come last to lie on top.
    for (int dx : {-1, 1, 2})
        for (int dy : {-1, 1, 2}) {
            n.font->color = 0xff000000u;
            n.font->DrawString(x + dx, y + dy, n.text.c_str(), nullptr);
        }
    n.font->color = 0xffffffffu;
    n.font->DrawString(x, y, n.text.c_str(), nullptr);
}

// ---- window placement

void save_window_rect() {
    foundation::trace_step("save window placement");
    const ShellState& s = shell_state();
    HWND main = s.main_window;
    // A minimised window reports a placeholder position, and a full-screen one has no position
    // worth keeping, so the stored rectangle is left as it was.
    if (!s.devices_ready || !s.windowed || !main || IsIconic(main) || !IsWindowVisible(main)) return;
    RECT r;
    if (GetWindowRect(main, &r)) store_window_rect_setting(r);
}

int64_t clamp_to_monitor(int64_t at, int64_t size, int64_t low, int64_t high) {
    // This goes below `low` when the window is larger than the monitor; the first test then
    // returns `low`, which keeps the left or top edge visible. On a span of 0 to 1920, size 2000
    // gives 0, and size 800 at 1500 gives 1120.
    const int64_t far_edge = high - size;
    if (low >= std::min(at, far_edge)) return low;
    if (at >= far_edge) return far_edge;
    return at;
}

void restore_window_position() {
    const ShellState& s = shell_state();
    HWND main = s.main_window;
    if (!s.windowed || !main) return;
    RECT now;
    if (!GetWindowRect(main, &now)) return;
    // The sums are done in 64 bits so that extreme stored coordinates cannot overflow before they
    // are clamped.
    const int64_t w = int64_t(now.right) - now.left, h = int64_t(now.bottom) - now.top;
    int64_t x, y;
    // The stored left and top are used and the stored size is not: the window keeps the size it
    // has now.
    if (read_window_rect_setting()) {
        x = game_settings().WindowRect.left;
        y = game_settings().WindowRect.top;
    } else {
        x = (int64_t(GetSystemMetrics(SM_CXSCREEN)) - w) / 2;
        y = (int64_t(GetSystemMetrics(SM_CYSCREEN)) - h) / 2;
    }
    const RECT monitor = MonitorRectNear(RECT{LONG(x), LONG(y), LONG(x + w), LONG(y + h)});
    x = clamp_to_monitor(x, w, monitor.left, monitor.right);
    y = clamp_to_monitor(y, h, monitor.top, monitor.bottom);
    // SWP_NOSIZE makes the two zero sizes ignored, and SWP_FRAMECHANGED has the frame worked out
    // again in case the window style was changed.
    SetWindowPos(main, nullptr, int(x), int(y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// ---- message font

win::LOGFONTA logfont_from_bytes(const uint8_t* b) {
    // The caller must supply 60 bytes: five 4-byte numbers, eight single bytes from offset 20 and
    // a 32-byte face name from offset 28. The name is copied as it is and may lack a terminating
    // zero.
    LOGFONTA lf;
    lf.lfHeight = LONG(le::read32(b));
    lf.lfWidth = LONG(le::read32(b + 4));
    lf.lfEscapement = LONG(le::read32(b + 8));
    lf.lfOrientation = LONG(le::read32(b + 12));
    lf.lfWeight = LONG(le::read32(b + 16));
    lf.lfItalic = b[20];
    lf.lfUnderline = b[21];
    lf.lfStrikeOut = b[22];
    lf.lfCharSet = b[23];
    lf.lfOutPrecision = b[24];
    lf.lfClipPrecision = b[25];
    lf.lfQuality = b[26];
    lf.lfPitchAndFamily = b[27];
    std::memcpy(lf.lfFaceName, b + 28, LF_FACESIZE);
    return lf;
}

void load_message_font() {
    GameSettings& g = game_settings();
    // Cleared before the read, so that a mark left by an earlier load is not taken for the result
    // of this one.
    g.message_font_stored = false;
    read_message_font_setting();
    const D3DFontDesc& preset = default_font_preset();
    if (!g.message_font_stored) {
        message_font = preset;
        return;
    }
    D3DFontDesc d;
    d.logfont = logfont_from_bytes(g.MessageFont.data());
    d.logfont.lfHeight = 0;  // the message window sizes it
    d.logfont.lfWidth = 0;
    // The extra byte ends the name even when it fills all 32 bytes of lfFaceName.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, d.logfont.lfFaceName, LF_FACESIZE);
    d.shift = get_font_vertical_offset(face, true);
    // A stored font counts as plain when its weight equals the preset's and the preset itself has
    // neither of the two pitch flags. Otherwise it is drawn proportionally and without the ASCII
    // atlas.
    const bool plain = d.logfont.lfWeight == preset.logfont.lfWeight &&
                       !(preset.flags & (D3DFONT_PROPORTIONAL | D3DFONT_AUTO_PITCH));
    d.flags = plain ? D3DFONT_AUTO_PITCH : (D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL);
    message_font = d;
}

// ---- pads

void read_pad_flags(bool* enabled, bool* state) {
    if (enabled) *enabled = read_setting_dword_or(kMainSection, "PadEnable", 1) != 0;
    if (state) *state = read_setting_dword_or(kMainSection, "PadState", 0) != 0;
}

PadIdentity read_pad_identity(int pad_state) {
    PadIdentity id;
    if (pad_state <= 0) return id;
    id.kind = 1;
    uint8_t bytes[16];
    DWORD got = 0;
    if (!read_setting(kMainSection, "PadIdentity", bytes, sizeof bytes, &got)) return id;
    // The size of the stored value tells its kind: 4 bytes are a user index and 16 an instance
    // identity. A missing value or another size leaves kind 1. The sizes have to stay in step with
    // store_pad_identity.
    if (got == 4) {
        id.kind = 2;
        id.index = le::read32(bytes);
    } else if (got == 16) {
        id.kind = 3;
        std::memcpy(id.identity, bytes, 16);
    }
    return id;
}

bool store_pad_identity(const PadChoice& chosen) {
    // 0xFFFFFFFF marks a choice that is not an XInput user. With no instance either, nothing is
    // written and an earlier identity stays stored.
    if (chosen.xinputUser != 0xFFFFFFFFu) return write_setting_dword(kMainSection, "PadIdentity", chosen.xinputUser) != 0;
    if (!chosen.hasInstance) return false;
    std::string bytes = encode_pad_identity(chosen.instance);
    return write_setting(kMainSection, "PadIdentity", REG_BINARY, bytes.data(), DWORD(bytes.size())) != 0;
}

bool store_pad_state(int state) { return store_setting_dword(kMainSection, "PadState", DWORD(state), 0) != 0; }

void reset_pad_settings() {
    delete_setting(kMainSection, "PadEnable");
    delete_setting(kMainSection, "PadState");
    delete_setting(kMainSection, "PadIdentity");
}

// ---- support mail

std::string support_mail_address(const std::string& address, const std::string& product) {
    if (!IsPlainMailAddress(address)) return std::string();
    // The product name is converted first so that the whole subject is UTF-8 before it is
    // percent-encoded. The address goes in unencoded, which is why it has to pass the check above.
    return "mailto:" + address + "?subject=" + text::PercentEncode(text::Cp932ToUtf8(product) + kSupportSubject) +
           "&body=" + text::PercentEncode(kSupportBody);
}

bool support_mail_configured() { return IsPlainMailAddress(NetSetting("SupportMail")); }

void send_support_mail(HWND owner) {
    foundation::trace_step("support mail");
    // The report is copied before the address is looked up, so it is on the clipboard by the time
    // a mail window opens, and also when no address is configured.
    CopyReportToClipboard(owner);
    std::string target = support_mail_address(NetSetting("SupportMail"), get_product_description());
    if (target.empty()) {
        log_printf("send_support_mail: no support address is configured");
        return;
    }
    ShellExecuteA(owner, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- input method editor, web pages, window state

void close_ime(HWND window) {
    HIMC imc = ImmGetContext(window);
    if (!imc) return;
    if (ImmGetOpenStatus(imc)) ImmSetOpenStatus(imc, FALSE);
    // A context from ImmGetContext has to be given back with the same window, whether or not it
    // was open.
    ImmReleaseContext(window, imc);
}

namespace {

// The setting of page `number` (1 to 5) of open_web_site; null for none.
const char* PageSetting(int number) {
    // Indexed by page number. Slots 0 and 4 are null: 0 is handled by open_web_site itself, and 4
    // has no page.
    static const char* const kPages[6] = {nullptr, "HomePage", "ProductPage", "AddonPage", nullptr, "ShopPage"};
    return number >= 1 && number <= 5 ? kPages[number] : nullptr;
}

}  // namespace

bool web_site_configured(int number) {
    const char* name = PageSetting(number);
    return name && IsWebAddress(NetSetting(name).c_str());
}

bool open_web_site(int number, const char* address) {
    foundation::trace_step("open web site");
    std::string target;
    if (number == 0) {
        if (!IsWebAddress(address)) {
            log_printf("open_web_site: not a web address");
            return false;
        }
        target = address;
    } else if (const char* name = PageSetting(number)) {
        target = NetSetting(name);
        // A page that is not set is an ordinary case and is not logged, unlike a stored text that
        // is no web address.
        if (target.empty()) return false;
        if (!IsWebAddress(target.c_str())) {
            log_printf("open_web_site: \"%s\" of section \"%s\" is not a web address", name, kNetSection);
            return false;
        }
    } else {
        return false;
    }
    HINSTANCE r = ShellExecuteA(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32; smaller ones are error codes, not handles.
    return reinterpret_cast<intptr_t>(r) > 32;
}

bool IsMainWindowActive() {
    HWND main = shell_state().main_window;
    // GetActiveWindow gives null when the thread has no active window, so without the first test a
    // missing main window would compare equal to it.
    return main && GetActiveWindow() == main;
}

bool is_fullscreen() { return !shell_state().windowed; }

// ---- display modes

bool compare_display_modes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    auto key = [](const D3DDISPLAYMODE& m) {
        int bits = 0;
        D3D_FormatName(m.Format, &bits);
        const double scale = std::min(double(m.Width) / 1024.0, double(m.Height) / 576.0);
        // Cut to four decimals and compared as an integer, so sizes of nearly the same scale fall
        // through to width and height. 1280x720 and 1280x1024 both give 12500, and the lower
        // height then comes first.
        const int64_t s = int64_t(std::trunc(scale * 10000.0));
        // The format number last only breaks ties between formats of equal depth.
        return std::make_tuple(bits, s, m.Width, m.Height, m.RefreshRate, uint32_t(m.Format));
    };
    return key(a) < key(b);
}

namespace {
void reset_small_services() {
    g_overlay_switch = 0;
    // The release functions are used here because clearing the pointers alone would leak the
    // fonts.
    release_fps_overlay();
    ReleaseNotice();
}
const foundation::StateReset kSmallServicesReset("shell.small_services", foundation::kShellLayer, reset_small_services);
}  // namespace

}  // namespace shell
