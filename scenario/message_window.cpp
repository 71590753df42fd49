/*
 * Holds the two message windows, lower (0) and upper (1), and builds what they show: speaker
 * names, fonts, frame layout, text texture and planes, background, face, click-wait mark and
 * buttons. Functions without an index argument mostly act on the window selected by
 * scenario_state().currentWindow, so that has to be set first. LoadMessageFrame settles the points
 * by which text and planes are placed; PrepareMessageTexture calls it and then leaves the text
 * texture as the render target. Showing and hiding set display states and one shared timer, from
 * which MessageFadeFraction and the PlaneFade callback derive colours and positions. Objects are
 * made on demand and let go by the reset functions.
 */
#include "scenario/message_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/safe_format.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/state_guards.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"
#include "scenario/button_bar.h"
#include "scenario/character_voices.h"
#include "scenario/later_hooks.h"
#include "scenario/message_text.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "sprite/sprite_object.h"
#include "ui/balloon.h"

namespace scenario {

namespace {

constexpr int kNameFileKey = 10;
constexpr int kSpriteKey = 11;
constexpr int kFaceKey = 22;
constexpr const char* kNameFile = "mainName.dat";
// Far more than any name table needs; a larger file is refused.
constexpr win::DWORD kNameFileLimit = 1u << 20;
constexpr const char* kButtonNames[kWindowButtons] = {"SKIP", "AUTO", "LOG", "MENU", "SAVE", "QSAVE", "LOAD", "QLOAD"};
constexpr const char* kButtonStateNames[4] = {"ENABLE", "OVER", "DOWN", "DOWN"};

// Users of the fade callback: the plane kind, plus 8 for the upper window.
enum PlaneKind { kShadow = 0, kMask = 1, kWord = 2, kFace = 3, kBack = 5 };

// Answers of the file lookups, kept so the disk is not asked again on each layout or each drawn
// mark. ForgetNameTable sets both back to -1.
struct FileChecks {
    int message = -1;  // the default frame sprite file exists (-1 not looked up)
    int dibo = -1;     // the click-wait mark sprite file exists
};

FileChecks& file_checks() {
    static FileChecks c;
    return c;
}

// Once loaded is true, records holds at least one entry, and entry 0 is the one for speakers
// without a record of their own.
struct NameTable {
    bool loaded = false;
    std::vector<NameRecord> records;
};

NameTable& name_table() {
    static NameTable t;
    return t;
}

bool SpriteFileExists(const char* name, int* cache) {
    if (*cache < 0) *cache = locate_file(resource_path_t::from_key(kSpriteKey, name)) ? 1 : 0;
    return *cache == 1;
}

// A value other than 1 counts as the lower window, so the result can always index the two-element
// arrays.
int Current() { return scenario_state().currentWindow == 1 ? 1 : 0; }

// The y on which a window's frame, face and default background stand. The lower window uses the
// bottom of the view. For the upper one, with top 0, L 26 and P 36, it is 144 + 18 - 13 + 78 =
// 227.
int BaseLine(int index, const MessageMetrics& m) {
    if (index == 0) return m.bottom;
    return m.top + 4 * m.P + m.P / 2 - m.L / 2 + 3 * m.L;
}

DWORD SpriteFilter(double S) { return S == 1.0 ? win::D3DTEXF_POINT : win::D3DTEXF_LINEAR; }

// The smallest power of two not below n.
UINT RoundUpToPowerOfTwo(UINT n) {
    // 1280 gives 2048, and 0 gives 1. The loop stops at 0x80000000, since one more shift would
    // make p zero and the loop endless.
    UINT p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}

bool RectEmpty(const win::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void ReleaseSprite(ISprite*& s) {
    ISprite::Release(s);
    s = nullptr;
}

// Lets go of the texture together with the planes cut from it, and empties the ink rectangle,
// which described pixels of that texture. The face and background planes have their own pictures
// and stay.
void ReleasePlanes(MessageWindow& w) {
    SafeRelease(w.shadowPlane);
    SafeRelease(w.maskPlane);
    SafeRelease(w.wordPlane);
    SafeRelease(w.textTexture);
    w.textInk = win::RECT{0, 0, 0, 0};
}

void MarkButtonRectsNotComputed() {
    MessageWindowGlobals& g = message_globals();
    for (win::RECT& r : g.buttonRect) r = win::RECT{kRectNotComputed, 0, 0, 0};
    g.buttonBarRect = win::RECT{kRectNotComputed, 0, 0, 0};
}

// The clamp keeps a level outside 0..255 from spilling into the neighbouring colour channels.
uint32_t Grey(int level) {
    uint32_t g = uint32_t(std::clamp(level, 0, 255));
    return 0xFF000000u | g << 16 | g << 8 | g;
}

// The player's window colour with its alpha scaled by what is left of the fade: x 0 keeps the
// alpha, x 1 makes it 0. Alpha 128 at x 0.5 gives v = 127 and 128 * 128 / 255 = 64.
uint32_t WindowColour(double x) {
    const uint32_t c = shell::game_settings().WndColor;
    const int v = int(255 * x);
    return ((c >> 24) * uint32_t(255 - v) / 255) << 24 | (c & 0xFFFFFFu);
}

// Update callback of the window planes; x runs from 0 (fully shown) to 1 (gone). Position and
// colour are worked out afresh from x on each call, so nothing accumulates and a fade may turn
// round halfway.
int PlaneFade(D3DPlane* plane, double, void* user) {
    const intptr_t u = reinterpret_cast<intptr_t>(user);
    // Undoes the packing of GiveFade: the upper window's face is 3 + 8 = 11, which splits into
    // kind 3 and index 1.
    const int kind = int(u & 7);
    const int index = int(u >> 3);
    const MessageWindow& w = message_window(index);
    const double x = MessageFadeFraction(index);
    const int v = int(255 * x);
    const float shift = float(4 * x);
    const MessageMetrics m = message_metrics();
    switch (kind) {
        case kShadow:
            // The shadow's origin moves against that of mask and word, so the layers drift apart
            // by up to 4 in each direction while fading.
            plane->origin_x = plane->origin_y = -shift;
            // The text planes fade by grey level, not alpha, because their blend modes read the
            // source colour: at black they leave the screen unchanged.
            plane->color = Grey(255 - v);
            break;
        case kMask:
        case kWord:
            plane->origin_x = plane->origin_y = shift;
            plane->color = Grey(255 - v);
            break;
        case kFace: {
            plane->color = uint32_t(255 - v) << 24 | (plane->color & 0xFFFFFFu);
            // The face slides out over its own edge by its drawn width: 200 wide at scale 1.5 and
            // x 0.5 is 150 from the edge.
            const double slide = double(plane->width) * x * m.S;
            plane->x = float(w.faceRight ? m.right + slide : m.left - slide);
            plane->y = float(w.framePos.y);
            break;
        }
        case kBack:
            plane->color = WindowColour(x);
            break;
        default:
            break;
    }
    // The whole colour goes to the vertices (the alpha-only mark would keep
    // their own RGB and lose the grey level and the window colour).
    plane->PlaneFlags |= kPlanePositionDirty | kPlaneColorDirty;
    return 1;
}

// Packs kind and window index into the user pointer itself, so there is nothing to allocate or
// free. The kind has to fit the low three bits.
void GiveFade(D3DPlane* plane, int index, PlaneKind kind) {
    plane->update_callback = &PlaneFade;
    plane->update_user_data = reinterpret_cast<void*>(intptr_t(kind) | intptr_t(index) << 3);
}

// Loads the frame of window `index` with the current index switched to it.
bool LoadFrameOf(int index) {
    // LoadMessageFrame works on the current window and takes no index, so the index is switched
    // for the call and put back whatever the result.
    ScenarioState& s = scenario_state();
    const int keep = s.currentWindow;
    s.currentWindow = index;
    const bool ok = LoadMessageFrame();
    s.currentWindow = keep;
    return ok;
}

}  // namespace

// Computed anew on each call, so a changed view, scale or font size is picked up without any cache
// to drop.
MessageMetrics message_metrics() {
    const shell::ShellState& s = shell::shell_state();
    MessageMetrics m;
    m.left = s.view_rect.left;
    m.top = s.view_rect.top;
    m.right = s.view_rect.right;
    m.bottom = s.view_rect.bottom;
    m.S = s.view_scale;
    m.F = s.base_font_size;
    // L is the cell of one character and P the distance between rows, both cut to whole pixels: F
    // 24 gives L 26 (from 26.4) and P 36 (from 36.4).
    m.L = int(1.1 * m.F);
    m.P = int(1.4 * m.L);
    D3DApplication* app = D3DApplication::Get();
    if (app && app->device) {
        m.W = int(app->params.BackBufferWidth);
        m.H = int(app->params.BackBufferHeight);
    } else {
        // Without a device the back buffer size is guessed as the view plus equal borders on both
        // sides: a view from 40 to 1240 gives 1280.
        m.W = m.right + m.left;
        m.H = m.bottom + m.top;
    }
    return m;
}

MessageWindowGlobals::MessageWindowGlobals() {
    // A zero rectangle would pass for a measured bar in GetButtonBarRect, so the rectangles start
    // with the mark in left.
    for (win::RECT& r : buttonRect) r = win::RECT{kRectNotComputed, 0, 0, 0};
    buttonBarRect = win::RECT{kRectNotComputed, 0, 0, 0};
}

MessageWindowGlobals& message_globals() {
    static MessageWindowGlobals g;
    return g;
}

MessageWindow& message_window() { return message_globals().windows[Current()]; }
MessageWindow& message_window(int index) { return message_globals().windows[index == 1 ? 1 : 0]; }

// ---- name table

void SetNameTableBytes(const uint8_t* data, size_t size) {
    // Replaces the whole table. A record is 32 bytes of name, 32 bytes of format, then two
    // little-endian 32-bit values at 64 and 68, so kNameRecordSize must not be below 72.
    NameTable& t = name_table();
    t.records.clear();
    t.loaded = true;
    // Rounds down to whole records, so a cut-off last one is not read; null data counts as an
    // empty table.
    const size_t count = data ? size / kNameRecordSize : 0;
    for (size_t i = 0; i < count; ++i) {
        const char* p = reinterpret_cast<const char*>(data + i * kNameRecordSize);
        NameRecord r;
        // The text fields need not hold a terminator: each is read within its 32 bytes.
        r.name.assign(p, strnlen(p, 32));
        r.format.assign(p + 32, strnlen(p + 32, 32));
        r.offset = int32_t(le::read32(data + i * kNameRecordSize + 64));
        r.colour = le::read32(data + i * kNameRecordSize + 68);
        t.records.push_back(std::move(r));
    }
    // FindName returns entry 0 without a check, so the table must never be left empty. This record
    // shows the name unchanged in opaque white.
    if (t.records.empty()) t.records.push_back(NameRecord{"*", "%s", 0, 0xFFFFFFFFu});
}

void LoadNameTable() {
    // A missing file also sets loaded, through SetNameTableBytes, so it is not looked for again
    // until ForgetNameTable.
    if (name_table().loaded) return;
    const resource_path_t path = resource_path_t::from_key(kNameFileKey, kNameFile);
    owned_file_buffer_t file;
    if (optional_file_exists(path, "script", "data/mainName.dat", "a speaker's name shows as it is, in white"))
        file = load_file_owned(path, kNameFileLimit);
    if (!file) {
        SetNameTableBytes(nullptr, 0);
        return;
    }
    SetNameTableBytes(static_cast<const uint8_t*>(file.data()), file.size());
    if (file.size() < kNameRecordSize)
        log_printf("%s: shorter than one record; the built-in name record is used", kNameFile);
    else if (file.size() % kNameRecordSize)
        log_printf("%s: %u bytes past the last whole record are ignored", kNameFile,
                   unsigned(file.size() % kNameRecordSize));
}

void ForgetNameTable() {
    name_table() = NameTable{};
    file_checks() = FileChecks{};
}

// Entry 0 serves a null or unknown name and is itself not compared; of duplicate names the first
// wins. The reference points into the table, so it must not be kept across SetNameTableBytes or
// ForgetNameTable.
const NameRecord& FindName(const char* name) {
    LoadNameTable();
    const std::vector<NameRecord>& r = name_table().records;
    if (name)
        for (size_t i = 1; i < r.size(); ++i)
            if (r[i].name == name) return r[i];
    return r[0];
}

std::string NamePlateText(const NameRecord& record, const char* name) {
    // The template is data: its first "%s" takes the name, every other '%'
    // shows as it stands (doubled for the formatter).
    const std::string& f = record.format;
    // A format "%%s" with the name "Ann" has its slot at 1: the first '%' is doubled, the slot is
    // copied, and the plate reads "%Ann". A second "%s" becomes "%%s" and shows as "%s".
    const size_t slot = f.find("%s");
    std::string escaped;
    for (size_t i = 0; i < f.size(); ++i) {
        if (i == slot) {
            escaped += "%s";
            // Steps over the 's' of the slot, which was copied along with its '%'.
            ++i;
        } else {
            escaped += f[i];
            if (f[i] == '%') escaped += '%';
        }
    }
    if (slot == std::string::npos) return foundation::safe_format(escaped, {});
    return foundation::safe_format(escaped, {name ? name : ""});
}

// ---- fonts

D3DFontDesc MessageFontDescription() {
    D3DFontDesc d = message_font;
    // Height 0 stands for the size that follows the view, so it is filled in here with the current
    // L.
    if (d.logfont.lfHeight == 0) d.logfont.lfHeight = message_metrics().L;
    return d;
}

void EnsureWindowFont() {
    MessageWindow& w = message_window();
    if (w.font) return;
    const D3DFontDesc d = MessageFontDescription();
    w.font = D3D_CreateFontOrNull(d);
    // The description is kept as it was asked for, because FontFor compares later requests with
    // it. After a failure the font stays null and the next call tries again.
    if (w.font) w.fontMadeFrom = d;
    else log_printf("message window: the message font cannot be made");
}

void PrepareWindowFont() { D3DFont_Prepare(MessageFontDescription()); }

void RefreshWindowFont() {
    MessageWindow& w = message_window();
    const D3DFontDesc d = MessageFontDescription();
    // The new font is made before the old one is released, so a failure leaves the window with the
    // font it had.
    if (D3DFont* f = D3D_CreateFontOrNull(d)) {
        SafeRelease(w.font);
        w.font = f;
        w.fontMadeFrom = d;
    }
    if (w.useMessageFont) {
        // Takes the description the font really ended up with when there is one, else the
        // requested one; the height is filled in again if it is still 0.
        w.fontDesc = w.font && w.font->shared ? w.font->shared->description : d;
        if (w.fontDesc.logfont.lfHeight == 0) w.fontDesc.logfont.lfHeight = message_metrics().L;
    }
}

// Null means that the window's own font already fits, but also that no font could be made; in both
// cases the caller draws with the window's font. A font that is returned carries a reference the
// caller has to release.
D3DFont* FontFor(const D3DFontDesc& description) {
    const MessageWindow& w = message_window();
    if (w.font && SameFontDesc(description, w.fontMadeFrom)) return nullptr;
    return D3D_CreateFontOrNull(description);
}

void ApplyMessageFont() { RefreshWindowFont(); }

// ---- frame and layout

bool LoadMessageFrame() {
    // Makes the current window's frame sprite and settles its points. The result tells whether
    // there is a frame; on false the points are still valid, so text can be laid out without one.
    // With the sprite already there nothing is touched, not even layoutDirty.
    const int index = Current();
    MessageWindow& w = message_window(index);
    MessageWindowGlobals& g = message_globals();
    if (w.frameSprite) return true;
    g.layoutDirty = false;
    // The lower window owns the buttons and the shared line values, so it is laid out first. The
    // nested call runs with index 0 and cannot come back here.
    if (index == 1 && !message_window(0).frameSprite) LoadFrameOf(0);
    // The default layout.
    const MessageMetrics m = message_metrics();
    const int base = BaseLine(index, m);
    // A text y of 0 marks a layout not set yet. Points that are already set are kept, both here
    // and at the hit points below.
    const bool computed = w.textPoint.y == 0;
    if (computed) {
        // Text and name points are texture coordinates, and the texture starts
        // at the virtual screen's left edge: centre the 31 columns in its width.
        const int x0 = (m.right - m.left - 31 * m.L) / 2;
        w.framePos = win::POINT{m.left, base};
        w.waitMarkPoint = win::POINT{m.left + x0 + 32 * m.L, int(base - m.P / 2 + 2 * m.S)};
        w.namePoint = win::POINT{x0, base - m.P / 2 - 4 * m.P + m.L / 2};
        w.textPoint = win::POINT{x0, base - m.P / 2 - 3 * m.P};
        w.centreName = 0;
    }
    auto note_lower_lines = [&] {
        // Values of the lower window used by the mouse tests and the layers.
        if (index != 0) return;
        g.firstLineBottom = w.textPoint.y + m.P;
        // Mirrors the bottom of the view at the upper edge of the name or text: an edge at 500
        // with bottom 720 gives 280.
        g.layerMirrorLine = 2 * std::min(w.textPoint.y, w.namePoint.y) - m.bottom;
    };
    // Noted before the early returns below, so the values also hold for a window without a frame,
    // and again at the end once the hit points may have moved the text.
    note_lower_lines();
    if (index == 0) {
        MarkButtonRectsNotComputed();
        g.buttonBarSide = 0;
        ForgetButtonBarHoverRect();
    }
    // The sprite file.
    const char* file = nullptr;
    if (!w.frameName.empty()) {
        // The name "*" asks for a window without a frame, so this is not logged as a failure.
        if (w.frameName == "*") return false;
        file = w.frameName.c_str();
    } else if (SpriteFileExists("message", &file_checks().message)) {
        file = "message";
    } else {
        log_information_once("message window", "the game has no sprite/message.spr (it is optional); the window has "
                                               "no frame and no buttons, and its text stands at the default places");
        return false;
    }
    w.frameSprite = ISprite::Create(file, 1);
    if (!w.frameSprite) {
        log_printf("message window: the frame sprite \"%s\" cannot be loaded", file);
        return false;
    }
    ISprite* f = w.frameSprite;
    f->SetAnimation("FRAME", 8, 0);
    f->filter = int32_t(SpriteFilter(m.S));
    f->scale[0] = f->scale[1] = f->scale[2] = float(m.S);
    f->blend_kind = 1;
    f->position[0] = float(m.left);
    f->position[1] = float(base);
    // The buttons.
    if (index == 0) {
        // Each button is a clone of the frame sprite at the same position; the animation chosen by
        // SetButtonState is what tells them apart.
        for (int i = 0; i < kWindowButtons; ++i) {
            ReleaseSprite(g.buttonSprites[i]);
            ISprite* b = f->Clone();
            g.buttonSprites[i] = b;
            if (!b) continue;
            // Forced, because the stored state has not changed while the new clone still lacks the
            // animation for it.
            SetButtonState(i, g.buttonEnabled[i] != 0, g.buttonState[i], true);
            b->filter = f->filter;
            std::copy(f->scale, f->scale + 3, b->scale);
            b->blend_kind = f->blend_kind;
            b->position[0] = float(m.left);
            b->position[1] = float(m.bottom);
        }
        // Measured while the buttons stand at their full position, before PlaceButtons may slide
        // them away.
        GetButtonBarRect(false);
        PlaceButtons();
    }
    // The hit points of the frame's current frame.
    if (computed) {
        const int frame = int(f->frame);
        const int n = f->GetFramePointCount(frame);
        int x = 0, y = 0;
        if (n > 0 && f->GetFramePoint(&x, &y, 0, frame))
            w.waitMarkPoint = win::POINT{int(x * m.S) + m.left, int(y * m.S) + base};
        if (n > 1 && f->GetFramePoint(&x, &y, 1, frame))
            w.namePoint = win::POINT{int(x * m.S), int(y * m.S) - m.L / 2 + base};
        if (n > 2 && f->GetFramePoint(&x, &y, 2, frame)) w.textPoint = win::POINT{int(x * m.S), int(y * m.S) + base};
        if (n > 3 && f->GetFramePoint(&x, &y, 3, frame))
            w.backPoint = win::POINT{int(x * m.S) + m.left, int(y * m.S) + base};
    }
    note_lower_lines();
    return true;
}

void ClearMessageFrames() {
    MessageWindowGlobals& g = message_globals();
    for (MessageWindow& w : g.windows) {
        // The zero text point makes the next LoadMessageFrame compute the layout anew, and -1, -1
        // means the background has no point of its own.
        w.framePos = w.waitMarkPoint = w.namePoint = w.textPoint = win::POINT{0, 0};
        w.backPoint = win::POINT{-1, -1};
        ReleaseSprite(w.frameSprite);
        SafeRelease(w.backPlane);
        // Forgets the failed file, so the next EnsureMessageBackground tries it once more.
        w.backFailed.clear();
    }
    for (ISprite*& b : g.buttonSprites) ReleaseSprite(b);
    MarkButtonRectsNotComputed();
    g.layoutDirty = true;
}

bool MessageLayoutDirty() { return message_globals().layoutDirty; }

void RebuildMessageLayoutIfDirty() {
    MessageWindowGlobals& g = message_globals();
    if (g.layoutDirty) {
        const int current = Current();
        LoadMessageFrame();
        const int other = 1 - current;
        // A window that is not displayed is left alone here; its frame is made when it next
        // becomes current and is needed.
        if (scenario_state().windows[other].display_state != 0) LoadFrameOf(other);
        // LoadMessageFrame returns early when the sprite is already there and then leaves the mark
        // set, so it is cleared here.
        g.layoutDirty = false;
    }
    // Runs on each call, whether or not the layout was dirty.
    PlayHeldVoiceLines();
}

// ---- text texture and planes

void ClearMessageTexture(MessageWindow& w) {
    // Black is the neutral colour for the blend modes of all three text planes, so a cleared
    // texture leaves the scene as it is.
    if (w.textTexture) w.textTexture->ColorFill(nullptr, 0xFF000000u);
    w.textInk = win::RECT{0, 0, 0, 0};
}

void AddMessageInk(MessageWindow& w, const win::RECT& r) {
    // An empty rectangle does not count in UnionRect, so the first ink after a clear becomes the
    // whole area instead of stretching to 0, 0.
    const win::RECT ink = w.textInk;
    win::UnionRect(&w.textInk, &ink, &r);
}

// Makes sure the current window has its texture and planes and directs drawing into the texture.
// After true the device stays on that target, so the caller must call FinishMessageTextDraw when
// done. It may be called again at any time; existing objects are reused.
bool PrepareMessageTexture() {
    const int index = Current();
    MessageWindow& w = message_window(index);
    LoadMessageFrame();
    const MessageMetrics m = message_metrics();
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return false;
    // The texture holds two pictures of the strip from the upper edge of name or text down to the
    // screen bottom. With H 720 and T 540, half is 180: rows 0 to 179 serve shadow and mask, rows
    // 180 to 359 the coloured text.
    const int T = std::min(w.namePoint.y, w.textPoint.y);
    const int width = m.right - m.left;
    const int half = m.H - T;
    const char* name = index == 0 ? "MSG" : "UpperMSG";
    auto fail = [&](const char* step) {
        log_printf("message window: %s failed for \"%s\"", step, name);
        // Drops everything, so the next call starts from nothing instead of from a half-built set.
        ReleasePlanes(w);
        return false;
    };
    if (width <= 0 || half <= 0) return fail("the text area");
    // The render target.
    if (!w.textTexture) {
        UINT tw = UINT(width), th = UINT(2 * half);
        // Devices with these limits get a larger texture, such as 2048 for a width of 1280. The
        // planes keep the unrounded rectangles, so the surplus is never shown.
        if (app->caps.TextureCaps & win::D3DPTEXTURECAPS_POW2) {
            tw = RoundUpToPowerOfTwo(tw);
            th = RoundUpToPowerOfTwo(th);
        }
        if (app->caps.TextureCaps & win::D3DPTEXTURECAPS_SQUAREONLY) tw = th = std::max(tw, th);
        D3DTexture* t = nullptr;
        HRESULT hr = D3D_CreateTexture(&t, tw, th, win::D3DUSAGE_RENDERTARGET, win::D3DFMT_R5G6B5,
                                       win::D3DPOOL_DEFAULT);
        if (FAILED(hr)) {
            SafeRelease(t);
            // Second try in the back buffer's format for devices that cannot render to the 16-bit
            // one.
            hr = D3D_CreateTexture(&t, tw, th, win::D3DUSAGE_RENDERTARGET, app->params.BackBufferFormat,
                                   win::D3DPOOL_DEFAULT);
        }
        if (FAILED(hr) || !t) {
            SafeRelease(t);
            return fail("the text texture");
        }
        w.textTexture = t;
        // A new render target has undefined contents, which would show as garbage through the
        // planes.
        ClearMessageTexture(w);
        t->SetName(name);
    }
    // The planes.
    if (!w.shadowPlane || !w.maskPlane || !w.wordPlane) {
        SafeRelease(w.shadowPlane);
        SafeRelease(w.maskPlane);
        SafeRelease(w.wordPlane);
        const win::RECT upper{0, 0, width, half};
        const win::RECT lower{0, half, width, 2 * half};
        D3DPlane** planes[3] = {&w.shadowPlane, &w.maskPlane, &w.wordPlane};
        const win::RECT* sources[3] = {&upper, &upper, &lower};
        const char* suffix[3] = {" SHADOW", " MASK", " WORD"};
        for (int k = 0; k < 3; ++k) {
            HRESULT hr = D3D_CreateSubPlane(w.textTexture, planes[k], sources[k], 0, win::D3DPOOL_MANAGED);
            if (FAILED(hr) || !*planes[k]) return fail("a text plane");
            D3DPlane* p = *planes[k];
            // The loop index doubles as the plane kind, so the three arrays must keep the order of
            // kShadow, kMask and kWord.
            GiveFade(p, index, PlaneKind(k));
            // The shadow reads the same half as the mask and becomes visible by standing 2 pixels
            // further right and down.
            p->x = float(m.left + (k == 0 ? 2 : 0));
            p->y = float(T + (k == 0 ? 2 : 0));
            p->SetName((std::string(name) + suffix[k]).c_str());
            p->Update(0);
            // Shadow and mask multiply the screen by one minus their colour, so white turns it
            // black; the word plane then adds the text colour onto that black. Without the mask
            // the text would mix with the scene behind it.
            p->src_blend = k == 2 ? win::D3DBLEND_ONE : win::D3DBLEND_ZERO;
            p->dest_blend = k == 2 ? win::D3DBLEND_ONE : win::D3DBLEND_INVSRCCOLOR;
            p->PlaneFlags |= kPlanePositionDirty;
        }
    }
    // Render target and states.
    if (FAILED(D3D_SetRenderTarget(w.textTexture))) return fail("setting the render target");
    win::IDirect3DDevice9* dev = app->device;
    dev->SetSamplerState(0, win::D3DSAMP_MINFILTER, win::D3DTEXF_POINT);
    dev->SetSamplerState(0, win::D3DSAMP_MAGFILTER, win::D3DTEXF_POINT);
    dev->SetRenderState(win::D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(win::D3DRS_SRCBLEND, win::D3DBLEND_SRCALPHA);
    dev->SetRenderState(win::D3DRS_DESTBLEND, win::D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(win::D3DRS_ALPHATESTENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(win::D3DRS_ZWRITEENABLE, FALSE);
    return true;
}

// ---- fade, show and hide

void AttachMessageFade(D3DPlane* plane, int index, int user) {
    // Takes the same kinds as PlaneFade and keeps the low three bits, so a larger value cannot run
    // into the window index.
    if (plane) GiveFade(plane, index == 1 ? 1 : 0, PlaneKind(user & 7));
}

double MessageFadeFraction(int index) {
    const ScenarioState& s = scenario_state();
    // t is the share of the fade still to go. With a quarter left, a window being shown is at 0.25
    // and one being hidden at 0.75; both end at 0 and 1 when the timer reaches 0.
    const double t = std::clamp(s.fadeTimer / kWindowFadeSeconds, 0.0, 1.0);
    return s.windows[index == 1 ? 1 : 0].display_state == 2 ? t : 1 - t;
}

double MessageFadeFraction() { return MessageFadeFraction(Current()); }

int MessageFrameAlpha(int index) { return std::clamp(int((1 - MessageFadeFraction(index)) * 255), 0, 255); }

int MessageFrameAlpha() { return MessageFrameAlpha(Current()); }

int MessageButtonAlpha() {
    const double x = MessageFadeFraction(Current());
    // The bar's own slide-out share multiplies the window's fade, so a half-shown bar in a full
    // window has alpha 127.
    return std::clamp(int((1 - x) * message_globals().buttonBarShow * 255), 0, 255);
}

// Returns whether the window has a background plane, loading it if needed. A loaded plane is kept
// even when backName has changed since, so whoever changes the name must release the plane; "*"
// alone releases it here.
bool EnsureMessageBackground(int index) {
    index = index == 1 ? 1 : 0;
    MessageWindow& w = message_window(index);
    if (w.backName == "*") {
        SafeRelease(w.backPlane);
        return false;
    }
    if (w.backPlane) return true;
    const std::string file = w.backName.empty() ? "MsgBack.png" : w.backName;
    // A file that failed is not tried again until the name changes or the frames are cleared,
    // which keeps the disk and the log quiet.
    if (file == w.backFailed) return false;
    resource_path_t path = resource_path_t::from_key(kSpriteKey, file.c_str());
    // The default picture is optional: a game without it has windows
    // without a background, and the log says so once.
    if (w.backName.empty() &&
        !optional_file_exists(path, "message window", "sprite/MsgBack.png",
                              "the window has no background of its own, and its text stands on the scene")) {
        w.backFailed = file;
        return false;
    }
    D3DPlane* p = nullptr;
    HRESULT hr = path.empty() ? win::E_FAIL
                              : D3D_CreatePlane(path, &p, true, 0, 0, win::D3DFMT_UNKNOWN, win::D3DPOOL_MANAGED);
    if (FAILED(hr) || !p) {
        SafeRelease(p);
        w.backFailed = file;
        log_printf("message window: the background \"%s\" cannot be loaded", file.c_str());
        return false;
    }
    w.backFailed.clear();
    const MessageMetrics m = message_metrics();
    p->scale_x = p->scale_y = float(m.S);
    p->filter = m.S == 1.0 ? win::D3DTEXF_POINT : win::D3DTEXF_LINEAR;
    if (w.backPoint.x == -1 && w.backPoint.y == -1) {
        // The picture stands on the window's base line.
        p->x = float(m.left);
        // The lower edge meets the base line: base 720, a height of 200 and scale 1.5 give y 420.
        p->y = float(BaseLine(index, m) - int(double(p->height) * m.S));
    } else {
        p->x = float(w.backPoint.x);
        p->y = float(w.backPoint.y);
    }
    p->PlaneFlags |= kPlanePositionDirty;
    w.backPlane = p;
    GiveFade(p, index, kBack);
    p->Update(0);
    return true;
}

void DeleteMessageBalloon() {
    MessageWindowGlobals& g = message_globals();
    // The pointer is cleared before the delete, so nothing called from the destructor can find the
    // dying balloon. One that has left the list is already gone and must not be deleted twice.
    CBalloon* b = g.messageBalloon;
    g.messageBalloon = nullptr;
    if (b && CBalloon::IsListed(b)) delete b;
}

void UpdateMessagePlanes() {
    for (MessageWindow& w : message_globals().windows)
        for (D3DPlane* p : {w.shadowPlane, w.maskPlane, w.wordPlane, w.facePlane, w.backPlane})
            if (p) p->Update(0);
}

namespace {
void FinishShowOrHide(bool immediate) {
    ScenarioState& s = scenario_state();
    // A timer of 0 is the end state of a fade, so the windows switch at once when told to or when
    // the effect option is off.
    if (immediate || !read_option("AdvEffectEnable", 1)) s.fadeTimer = 0;
    else s.fadeTimer = kWindowFadeSeconds;
    if (immediate) UpdateMessagePlanes();
}
}  // namespace

// Display state 2 is shown, 0 hidden, and 1 hidden but to come back. With both windows in use the
// remembered ones return along with the current one; otherwise the memory is wiped.
void ShowMessageWindow(bool immediate) {
    ScenarioState& s = scenario_state();
    for (MessageWindowRecord& r : s.windows)
        if (r.display_state == 1) r.display_state = s.bothWindows ? 2 : 0;
    current_window().display_state = 2;
    FinishShowOrHide(immediate);
}

void HideMessageWindows(bool immediate) {
    ScenarioState& s = scenario_state();
    // With both windows shown (2, 2) the first hide gives (1, 1). A second hide finds the current
    // one no longer at 2 and leaves the ones alone, so the next show still brings both back.
    if (s.bothWindows) {
        const bool current_shown = current_window().display_state == 2;
        for (MessageWindowRecord& r : s.windows) {
            if (current_shown) r.display_state = r.display_state == 2 ? 1 : 0;
            else if (r.display_state == 2) r.display_state = 1;
        }
    } else {
        for (MessageWindowRecord& r : s.windows) r.display_state = 0;
    }
    FinishShowOrHide(immediate);
}

void ShowMessageWindowNow() { ShowMessageWindow(true); }

void refresh_message_window_colour() {
    const uint32_t colour = WindowColour(MessageFadeFraction());
    for (MessageWindow& w : message_globals().windows)
        if (w.backPlane) {
            // A changed window colour takes effect at once, without waiting for a fade. The
            // position is unchanged, so just the colour is marked dirty.
            w.backPlane->color = colour;
            w.backPlane->PlaneFlags |= kPlaneColorDirty;
        }
}

// ---- face

void LoadFace(const char* name) {
    const int index = Current();
    MessageWindow& w = message_window(index);
    MessageWindowGlobals& g = message_globals();
    // Released before the name is looked at, so an empty name, "*" or a failed load leaves the
    // window without a face.
    SafeRelease(w.facePlane);
    if (!name || !*name || std::strcmp(name, "*") == 0) return;
    const std::string file = std::string("face\\") + name;
    resource_path_t path = resource_path_t::from_key(kFaceKey, file.c_str());
    if (path.empty()) return;
    D3DPlane* p = nullptr;
    HRESULT hr = D3D_CreatePlane(path, &p, true, g.faceSide == 1 ? kPlaneMirrored : 0, 0, win::D3DFMT_UNKNOWN,
                                 win::D3DPOOL_MANAGED);
    if (FAILED(hr) || !p) {
        SafeRelease(p);
        log_printf("message window: the face \"%s\" cannot be loaded", file.c_str());
        return;
    }
    const MessageMetrics m = message_metrics();
    p->scale_x = p->scale_y = float(m.S);
    p->filter = m.S == 1.0 ? win::D3DTEXF_POINT : win::D3DTEXF_LINEAR;
    // The side is kept per window, because the global setting may change while this face is still
    // up; the fade and the wait mark go by the kept value.
    w.faceRight = g.faceSide;
    const int base = BaseLine(index, m);
    // The origin is the picture's lower outer corner, so placing it at the view's edge and on the
    // base line needs no scaled width or height.
    p->origin_x = w.faceRight ? float(p->width) : 0.0f;
    p->origin_y = float(p->height);
    p->x = float(w.faceRight ? m.right : m.left);
    p->y = float(base);
    p->PlaneFlags |= kPlanePositionDirty;
    w.facePlane = p;
    GiveFade(p, index, kFace);
    later().NoteFaceInBacklog(name);
}

// ---- click-wait mark

void LoadWaitMark() {
    MessageWindowGlobals& g = message_globals();
    // Nothing happens when the mark exists or the game has no sprite for it; DrawWaitMark then
    // falls back to the glyph.
    if (g.waitMark || !SpriteFileExists("dibo", &file_checks().dibo)) return;
    const MessageMetrics m = message_metrics();
    g.waitMark = ISprite::Create("dibo", 1);
    if (!g.waitMark) return;
    const MessageWindow& w = message_window();
    g.waitMark->position[0] = float(w.waitMarkPoint.x);
    g.waitMark->position[1] = float(w.waitMarkPoint.y);
    g.waitMark->position[2] = 1.0f;
    g.waitMark->scale[0] = g.waitMark->scale[1] = g.waitMark->scale[2] = float(m.S);
    g.waitMark->filter = int32_t(SpriteFilter(m.S));
    g.waitState = 0;
}

void DrawWaitMark() {
    MessageWindowGlobals& g = message_globals();
    // A leftover sprite would win over the glyph below, so it is released when the mark is off or
    // wanted as a glyph.
    if (!g.waitMarkOn || g.waitMarkGlyphOnly) ReleaseSprite(g.waitMark);
    else LoadWaitMark();
    if (!g.waitMarkOn) return;
    const MessageMetrics m = message_metrics();
    const MessageWindow& w = message_window();
    int x = w.waitMarkPoint.x, y = w.waitMarkPoint.y;
    if (g.waitMarkFollowsText && !later().ComputeSkipActive()) {
        int px = m.left, py = m.top;
        // WaitMarkOffset counts from the text area, so the word plane's place is added to get a
        // screen position; without planes the view's corner stands in.
        if (w.wordPlane) px = int(w.wordPlane->x), py = int(w.wordPlane->y);
        int ex = 0, ey = 0;
        WaitMarkOffset(&ex, &ey);
        x = px + ex;
        y = py + ey;
        if (g.waitMark) y += int(0.35 * m.L);
    }
    // Makes room for a face on the right: with L 26 the mark moves 78 to the left.
    if (w.faceRight && w.facePlane) x -= 3 * m.L;
    if (g.waitMark) {
        g.waitMark->position[0] = float(x);
        g.waitMark->position[1] = float(y);
        // The sprite is merely moved here. The code below is for the glyph, which is drawn
        // directly and appears just while the waiting bit is set.
        return;
    }
    if (!(g.waitState & 2)) return;
    EnsureWindowFont();
    D3DFont* font = message_window().font;
    if (!font) return;
    const double t = get_time_seconds() * 1000.0;  // the mark bobs on the game's clock
    // The absolute sine repeats every 333 * pi, about 1046 ms, and moves the glyph down by at most
    // 4 pixels times the scale.
    const int bob = int(std::fabs(std::sin(t / 333)) * m.S * 4);
    static const char kMark[] = "\x81\xA5";  // the full-width down-pointing triangle
    uint32_t pending = 0, current = 0;
    const float at[2] = {0, 0};
    font->Draw(x - m.L / 2, y - m.L + bob, at, 1, kMark, kMark + 2, nullptr, font->draw_flags, 0xFFFFFFFFu,
               &pending, &current, font->IconSource());
}

void SetWaitMarkWaiting(bool waiting) {
    MessageWindowGlobals& g = message_globals();
    // Changes the waiting bit and leaves the other bits of the state as they are.
    g.waitState = waiting ? (g.waitState | 2u) : (g.waitState & ~2u);
}

void ResetWaitMarkDefaults() {
    MessageWindowGlobals& g = message_globals();
    g.waitMarkOn = 1;
    g.waitMarkFollowsText = 0;
    g.waitMarkGlyphOnly = 0;
}

// ---- window buttons

void SetButtonAnimation(int index) {
    MessageWindowGlobals& g = message_globals();
    if (index < 0 || index >= kWindowButtons || !g.buttonSprites[index]) return;
    const int state = std::clamp(g.buttonState[index], 0, 3);
    // Gives names such as "AUTO_OVER" or "SAVE_DISABLE". A disabled button ignores its state, and
    // states 2 and 3 share the "DOWN" picture.
    const std::string name = std::string(kButtonNames[index]) + "_" +
                             (g.buttonEnabled[index] ? kButtonStateNames[state] : "DISABLE");
    g.buttonSprites[index]->SetAnimation(name.c_str(), 8, 0);
}

bool SetButtonState(int index, bool enabled, int state, bool force) {
    MessageWindowGlobals& g = message_globals();
    if (index < 0 || index >= kWindowButtons || state < 0 || state > 3) return false;
    // An unchanged state returns false and does not set the animation again, so calling this on
    // each mouse move does no harm; force overrides this for a fresh sprite.
    if (!force && (g.buttonEnabled[index] != 0) == enabled && g.buttonState[index] == state) return false;
    g.buttonEnabled[index] = enabled ? 1 : 0;
    g.buttonState[index] = state;
    SetButtonAnimation(index);
    const ScenarioState& s = scenario_state();
    // The hover sound is for an enabled button outside skip mode; in auto mode the AUTO button
    // (index 1) stays silent. A forced call in state 1 plays it too.
    if (state == 1 && enabled && !s.skipMode && (!s.autoMode || index != 1))
        neighbours().PlayInterfaceSound("se004");
    return true;
}

bool GetButtonRect(int index, win::RECT* rect, bool keep_empty) {
    MessageWindowGlobals& g = message_globals();
    if (index < 0 || index >= kWindowButtons || !rect) return false;
    win::RECT& cached = g.buttonRect[index];
    // An empty cached rectangle is not believed, so a button that was asked for too early gets
    // measured again.
    if (cached.left != kRectNotComputed && !RectEmpty(cached)) {
        *rect = cached;
        return true;
    }
    win::RECT r{0, 0, 0, 0};
    if (ISprite* b = g.buttonSprites[index]) {
        b->GetRect(&r);
        if (RectEmpty(r)) {
            // The rectangle is known once the sprite was drawn: draw it unseen.
            const uint32_t colour = b->color;
            // Alpha 0 hides this draw. The colour has to be put back at once, or the button would
            // stay invisible.
            b->color = colour & 0xFFFFFFu;
            b->Draw(true);
            b->color = colour;
            b->GetRect(&r);
        }
    }
    if (!RectEmpty(r)) {
        cached = r;
        *rect = r;
        return true;
    }
    // With keep_empty the cache keeps its earlier value, so a failed measurement leaves no trace;
    // otherwise an empty rectangle is stored.
    if (!keep_empty) {
        r = win::RECT{0, 0, 0, 0};
        cached = r;
    }
    *rect = r;
    return false;
}

win::RECT GetButtonBarRect(bool keep_empty) {
    MessageWindowGlobals& g = message_globals();
    if (g.buttonBarRect.left != kRectNotComputed) return g.buttonBarRect;
    // Starts inside out, so the first button's rectangle replaces all four sides. Buttons at 100
    // to 150 and 160 to 210 join to 100 to 210.
    win::RECT u{0x7FFFFFFF, 0x7FFFFFFF, LONG(0x80000000u), LONG(0x80000000u)};
    bool any = false;
    for (int i = 0; i < kWindowButtons; ++i) {
        win::RECT r;
        if (!GetButtonRect(i, &r, keep_empty)) continue;
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
        any = true;
    }
    if (!any) {
        // An empty result is not cached, so the next call measures again. With keep_empty the
        // caller receives the inside-out rectangle, which RectEmpty also reports as empty.
        if (!keep_empty) u = win::RECT{0, 0, 0, 0};
        return u;
    }
    g.buttonBarRect = u;
    return u;
}

void PlaceButtons() {
    MessageWindowGlobals& g = message_globals();
    const MessageMetrics m = message_metrics();
    double x = m.left, y = m.bottom;
    if (g.buttonBarShow < 1) {
        const win::RECT bar = GetButtonBarRect(false);
        // The bar leaves through the side it is set to. With a quarter shown and a bar 40 high,
        // side 1 moves the buttons up by 30 and side 2 down by 30; side 0 does not move them.
        const double hidden = 1 - g.buttonBarShow;
        switch (g.buttonBarSide) {
            case 1: y -= hidden * (bar.bottom - bar.top); break;
            case 2: y += hidden * (bar.bottom - bar.top); break;
            case -2: x -= hidden * (bar.right - bar.left); break;
            case -1: x += hidden * (bar.right - bar.left); break;
            default: break;
        }
    }
    for (ISprite* b : g.buttonSprites)
        if (b) {
            b->position[0] = float(x);
            b->position[1] = float(y);
        }
}

// ---- reset

namespace {

// Lets go of every sprite, plane and font the windows hold.
void ReleaseMessageObjects(MessageWindowGlobals& g) {
    for (MessageWindow& w : g.windows) {
        ReleaseSprite(w.frameSprite);
        ReleasePlanes(w);
        SafeRelease(w.backPlane);
        SafeRelease(w.facePlane);
        SafeRelease(w.font);
        SafeRelease(w.rubyFont);
    }
    for (ISprite*& b : g.buttonSprites) ReleaseSprite(b);
    ReleaseSprite(g.waitMark);
}

// The whole process-wide window record, button states and bar placement
// included, back to the start of a run.
void reset_message_globals() {
    MessageWindowGlobals& g = message_globals();
    // The objects must go before the record is overwritten, since the assignment would lose their
    // pointers without releasing them.
    ReleaseMessageObjects(g);
    DeleteMessageBalloon();
    g = MessageWindowGlobals{};
}

const foundation::StateReset kMessageGlobalsReset("scenario.message_window", foundation::kSubsystemLayer,
                                                  reset_message_globals);

}  // namespace

// Returns to one empty lower window. Unlike reset_message_globals it keeps the rest of the record,
// such as the button states and how far the bar is out.
void ResetMessageWindows(bool delete_links) {
    MessageWindowGlobals& g = message_globals();
    ScenarioState& s = scenario_state();
    if (delete_links) later().DeleteClickLinks();
    g.faceSide = 0;
    s.bothWindows = false;
    s.currentWindow = 0;
    ReleaseMessageObjects(g);
    const D3DFontDesc desc = MessageFontDescription();
    for (int i = 0; i < 2; ++i) {
        MessageWindow& w = g.windows[i];
        // ReleaseMessageObjects has already let go of what these pointers held, so the record can
        // simply be replaced. The font itself is made later, by EnsureWindowFont.
        w = MessageWindow{};
        w.fontDesc = desc;
        s.windows[i].line_count = -1;
        s.windows[i].display_state = 0;
    }
    MarkButtonRectsNotComputed();
    // No rebuild is asked for: the frame comes back when LoadMessageFrame or PrepareMessageTexture
    // is next called.
    g.layoutDirty = false;
    g.waitState = 0;
    later().DeleteMessageBalloon();
    later().DropCachedTextFonts();
}

}  // namespace scenario
