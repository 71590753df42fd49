/*
 * Keeps the mouse cursor in step with a requested shape, a selected record of the cursor table and
 * a running animation clock. Ordinary requests only store a shape in one shared state; the refresh
 * compares it with what was last applied and copies a new cell out of the picture when something
 * changed. That cell goes to the Direct3D device or into a texture that the frame step draws at
 * the mouse, and a record without a picture falls back to the system arrow. The same state carries
 * a glide, which moves the real mouse toward a target in fixed ticks until it arrives or the user
 * interferes.
 */
#include "shell/cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/debug.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/windows.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

constexpr int kCursorFileKey = 10;
constexpr int kCursorImageKey = 22;
constexpr const char* kCursorFile = "mainCursor.dat";
// Far more than any cursor description needs; a larger file is refused.
constexpr win::DWORD kCursorFileLimit = 1u << 20;
constexpr int kNoImage = -1;

// The requested shape is what callers asked for; the applied shape and image are what the last
// completed update put in place. A difference between them makes update_cursor build again, and an
// applied shape of kCursorShapeRebuild means that nothing counts as in place.
struct CursorState {
    std::vector<CursorRecord> table;
    int image_default = 2;
    int requested_shape = kCursorShapeRebuild;
    int applied_shape = kCursorShapeRebuild;
    int applied_image = kNoImage;
    double clock = 0.0;
    int hardware_wish = 0;
    int hardware_shown = 0;
    int frame = 0;
    D3DPlane* image = nullptr;          // the picture, in system memory
    D3DPlane* hw_surface = nullptr;     // "HW Cursor": one cell for the device
    D3DTexture* sw_texture = nullptr;   // "SW Cursor": one cell for the frame step
    int refused_image = kNoImage;       // a record whose picture cannot serve (said once)
    win::POINT target{-1, -1};
    double tracked_x = -1.0, tracked_y = -1.0;
    double glide_accumulator = 0.0;
    bool (*disguise_active)() = nullptr;
};

CursorState& S() {
    static CursorState s;
    return s;
}

int32_t ReadInt(const uint8_t* p) { return int32_t(le::read32(p)); }

// The length search stops at the end of the field, so text that fills its field without a
// terminating zero is taken whole and nothing behind it is read.
std::string FieldText(const uint8_t* p, size_t field) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), field));
}

// The setting is clamped at each call because it can change between refreshes. An empty table must
// be caught first: clamp_cursor_image gives 0 for it, which would index a record that does not
// exist.
int Selected() {
    const CursorState& c = S();
    if (c.table.empty()) return kNoImage;
    return clamp_cursor_image(game_settings().CursorImage, c.table.size());
}

const CursorRecord* SelectedRecord() {
    int i = Selected();
    return i < 0 ? nullptr : &S().table[size_t(i)];
}

int ShapeIndex(int shape) { return std::clamp(shape, 0, kCursorShapes - 1); }

// The picture is loaded in the same format as the cell it will be copied to, whichever of the two
// paths the setting selects.
win::D3DFORMAT CursorFormat() {
    return game_settings().HWCursor ? win::D3DFMT_A8R8G8B8 : win::D3DFMT_A1R5G5B5;
}

// The pointers are cleared after the release, so a repeated call does nothing and BuildPicture
// creates each object anew when it next needs it.
void ReleaseResources() {
    CursorState& c = S();
    if (c.sw_texture) c.sw_texture->Release();
    if (c.hw_surface) c.hw_surface->Release();
    if (c.image) c.image->Release();
    c.sw_texture = nullptr;
    c.hw_surface = nullptr;
    c.image = nullptr;
}

// The mouse in client coordinates (windowed) or screen coordinates (full screen).
win::POINT MousePosition() {
    win::POINT p{0, 0};
    win::GetCursorPos(&p);
    const ShellState& s = shell_state();
    if (s.windowed && s.main_window) win::ScreenToClient(s.main_window, &p);
    return p;
}

// The inverse of MousePosition: the glide computes in the coordinates that function returns and
// compares its result with the next reading.
void MoveMouse(win::POINT p) {
    const ShellState& s = shell_state();
    if (s.windowed && s.main_window) win::ClientToScreen(s.main_window, &p);
    win::SetCursorPos(int(p.x), int(p.y));
}

bool HardwareVisible() {
    const CursorState& c = S();
    const CursorRecord* rec = SelectedRecord();
    return c.hardware_wish && game_settings().HWCursor && rec && rec->is_picture() && c.applied_shape != 0;
}

// The flag is stored even when there is no device, so it holds the visibility last asked for, not
// one the device confirmed.
void TellDevice(bool visible) {
    S().hardware_shown = visible ? 1 : 0;
    if (IDirect3DDevice9* dev = D3D_CurrentDevice()) dev->ShowCursor(visible ? TRUE : FALSE);
}

// The hot spot held inside the cell: the device refuses any other, and a
// stored value far outside would only move the drawn cursor off the screen.
win::POINT HotSpotInCell(const CursorRecord& rec, win::POINT hot) {
    // The inner maximum keeps the upper bound from falling below the lower one, for which
    // std::clamp is undefined. In a cell 32 wide, a stored x of 40 becomes 31 and -5 becomes 0.
    return win::POINT{LONG(std::clamp<int64_t>(hot.x, 0, std::max<int64_t>(rec.cell_width - 1, 0))),
                      LONG(std::clamp<int64_t>(hot.y, 0, std::max<int64_t>(rec.cell_height - 1, 0)))};
}

// A device call failed: its error name alone, and everything is rebuilt next time.
bool DeviceFailed(HRESULT hr) {
    log_printf("%s", win::ResultName(hr));
    ReleaseResources();
    return false;
}

// Builds the cursor of `rec` for the cell (column, frame). False when it
// cannot be shown now.
bool BuildPicture(const CursorRecord& rec, int selected, int column, int shape) {
    CursorState& c = S();
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return false;
    // A picture that failed is not loaded again at each refresh. A new table or a rebuild request
    // clears the mark, and another selected record is not held back by it.
    if (c.refused_image == selected) return false;
    if (!c.image) {
        resource_path_t path = resource_path_t::from_key(kCursorImageKey, rec.image.c_str());
        HRESULT hr = path.empty() ? E_FAIL
                                  : D3D_CreatePlane(path, &c.image, false, 0, 0, CursorFormat(), win::D3DPOOL_SYSTEMMEM);
        if (FAILED(hr)) {
            if (c.image) c.image->Release();
            c.image = nullptr;
            // Said once by the loader; tried again after the next rebuild request.
            c.refused_image = selected;
            return false;
        }
    }
    // The cell must lie inside the picture; a description that points outside
    // it cannot be shown, which is said once.
    const int64_t w = rec.cell_width, h = rec.cell_height;
    // Shapes run across the picture and animation frames run down it. With 32x32 cells, column 2
    // and frame 1 start at left 64 and top 32, so the picture must be at least 96 by 64. The
    // arithmetic is 64-bit because cell sizes and frame counts come unchecked from the file.
    const int64_t left = w * column, top = h * c.frame;
    if (w <= 0 || h <= 0 || left + w > int64_t(c.image->width) || top + h > int64_t(c.image->height)) {
        log_printf("%s: the cell %dx%d at column %d, frame %d lies outside the picture \"%s\"", kCursorFile,
                   int(rec.cell_width), int(rec.cell_height), column, c.frame, rec.image.c_str());
        c.refused_image = selected;
        ReleaseResources();
        return false;
    }
    const win::RECT source{LONG(left), LONG(top), LONG(left + w), LONG(top + h)};
    const win::POINT hot = rec.hot_spots[size_t(ShapeIndex(shape))];
    if (game_settings().HWCursor) {
        if (!c.hw_surface) {
            HRESULT hr = D3D_CreateSurfacePlane(UINT(w), UINT(h), &c.hw_surface, win::D3DFMT_A8R8G8B8,
                                                win::D3DPOOL_SYSTEMMEM);
            if (FAILED(hr)) {
                if (c.hw_surface) c.hw_surface->Release();
                c.hw_surface = nullptr;
                return DeviceFailed(hr);
            }
            c.hw_surface->SetName("HW Cursor");
        }
        HRESULT hr = D3DXLoadSurfaceFromSurface(c.hw_surface->surface, nullptr, nullptr, c.image->surface, nullptr,
                                                &source, D3DX_FILTER_NONE, 0);
        if (FAILED(hr)) return DeviceFailed(hr);
        const win::POINT spot = HotSpotInCell(rec, hot);
        // Direct3D copies the bitmap during this call, so a new animation frame written to the
        // surface shows only once the surface is handed over again.
        hr = dev->SetCursorProperties(UINT(spot.x), UINT(spot.y), c.hw_surface->surface);
        if (FAILED(hr)) return DeviceFailed(hr);
    } else {
        if (!c.sw_texture) {
            // Unlike a failed copy, this failure keeps the loaded picture, so only the texture has
            // to be created again.
            if (FAILED(D3D_CreateTexture(&c.sw_texture, UINT(w), UINT(h), 0, CursorFormat(), win::D3DPOOL_MANAGED)))
                return false;  // tried again at the next refresh
            c.sw_texture->SetName("SW Cursor");
        }
        IDirect3DTexture9* tex = c.sw_texture->plain();
        IDirect3DSurface9* level = nullptr;
        HRESULT hr = tex ? tex->GetSurfaceLevel(0, &level) : E_FAIL;
        if (SUCCEEDED(hr)) {
            hr = D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, c.image->surface, nullptr, &source,
                                            D3DX_FILTER_NONE, 0);
            // GetSurfaceLevel added a reference, which has to be given back whether or not the
            // copy succeeded.
            level->Release();
        }
        if (FAILED(hr)) return DeviceFailed(hr);
    }
    return true;
}

}  // namespace

// ---- the description file

std::vector<CursorRecord> parse_cursor_table(const uint8_t* data, size_t size) {
    std::vector<CursorRecord> table;
    if (!data) return table;
    const size_t count = size / kCursorRecordSize;
    table.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * kCursorRecordSize;
        CursorRecord r;
        r.name = FieldText(p, 64);
        r.image = FieldText(p + 64, 32);
        r.cell_width = ReadInt(p + 96);
        r.cell_height = ReadInt(p + 100);
        for (int s = 0; s < kCursorShapes; ++s) {
            // Each shape has eight bytes of hot spot from offset 104 and eight bytes of animation
            // from offset 232. Shape 3, for example, reads its hot spot at 128 and 132 and its
            // animation at 256 and 260.
            r.hot_spots[size_t(s)] = win::POINT{ReadInt(p + 104 + 8 * s), ReadInt(p + 108 + 8 * s)};
            r.animations[size_t(s)].frames = ReadInt(p + 232 + 8 * s);
            r.animations[size_t(s)].duration_ms = le::read32(p + 236 + 8 * s);
        }
        table.push_back(std::move(r));
    }
    return table;
}

// The duration is that of one frame. With 4 frames of 100 ms, a clock of 0.95 s is 9 whole steps,
// and 9 modulo 4 shows frame 1. A zero duration would divide by zero, so it stays on frame 0; the
// negated comparison sends a NaN clock there too.
int cursor_frame(const CursorRecord::Animation& animation, double clock) {
    if (animation.frames < 2 || animation.duration_ms == 0 || !(clock >= 0.0)) return 0;
    const double steps = std::trunc(clock / (double(animation.duration_ms) / 1000.0));
    return int(std::fmod(steps, double(animation.frames)));
}

int clamp_cursor_image(int64_t image, size_t count) {
    if (count == 0) return 0;
    return int(std::clamp<int64_t>(image, 0, int64_t(count) - 1));
}

// Each step covers 1/speed of the remaining distance, so the motion slows near the target and a
// larger speed value glides more slowly. From 100 to 200 at speed 8 the step is 12.5, giving
// 112.5. Once a step would be shorter than one pixel the target itself is returned; otherwise the
// approach would never quite arrive.
double cursor_glide_step(double position, int target, int speed) {
    const double step = (double(target) - position) / double(std::max(speed, 1));
    return std::fabs(step) < 1.0 ? double(target) : position + step;
}

void set_cursor_table_bytes(const uint8_t* data, size_t size) {
    CursorState& c = S();
    c.table = parse_cursor_table(data, size);
    GameSettings& g = game_settings();
    // The clamped value is written back to the settings and then becomes the default, so an empty
    // table leaves both at 0.
    g.CursorImage = clamp_cursor_image(g.CursorImage, c.table.size());
    c.image_default = g.CursorImage;
    c.refused_image = kNoImage;
}

bool load_cursor_table() {
    const resource_path_t path = resource_path_t::from_key(kCursorFileKey, kCursorFile);
    if (!optional_file_exists(path, "shell", "data/mainCursor.dat", "the system's arrow is the cursor")) {
        // Installing an empty table drops records from an earlier load, so that the fallback to
        // the arrow really takes place.
        set_cursor_table_bytes(nullptr, 0);
        return false;
    }
    owned_file_buffer_t file = load_file_owned(path, kCursorFileLimit);
    if (!file) {
        set_cursor_table_bytes(nullptr, 0);
        return false;
    }
    set_cursor_table_bytes(static_cast<const uint8_t*>(file.data()), file.size());
    if (file.size() % kCursorRecordSize)
        log_printf("%s: %u bytes past the last whole record are ignored", kCursorFile,
                   unsigned(file.size() % kCursorRecordSize));
    return true;
}

const std::vector<CursorRecord>& cursor_table() { return S().table; }
int cursor_image_default() { return S().image_default; }

// ---- the refresh

bool update_cursor(double seconds) {
    CursorState& c = S();
    const ShellState& s = shell_state();
    // In windowed mode the whole refresh is skipped while the mouse is outside the window, so the
    // animation clock stands still there as well.
    if (s.windowed && s.main_window) {
        win::POINT p{0, 0};
        win::RECT r{};
        win::GetCursorPos(&p);
        if (win::GetWindowRect(s.main_window, &r) && !win::PtInRect(&r, p)) return false;
    }

    const int selected = Selected();
    if (selected != c.applied_image) {
        // release_cursor also resets the requested shape, so it is carried across the call; a
        // change of picture must not lose what the caller asked for. The reset of the applied
        // shape is wanted here, as it forces the build further down.
        const int requested = c.requested_shape;
        release_cursor();
        c.requested_shape = requested;
    }

    // While the query answers true, shape 0 replaces the request without overwriting it, so the
    // requested shape returns by itself afterwards.
    const int effective = (c.disguise_active && c.disguise_active()) ? 0 : c.requested_shape;
    const int column = effective == kCursorShapeRebuild ? 0 : ShapeIndex(effective);
    const CursorRecord* rec = selected < 0 ? nullptr : &c.table[size_t(selected)];
    const bool picture = rec && rec->is_picture();

    int previous = c.frame;
    if (picture) {
        const CursorRecord::Animation& a = rec->animations[size_t(column)];
        // Both frames come from the same animation, before and after the clock advances, so the
        // comparison below sees only a real frame step. With 100 ms frames, going from 0.19 s to
        // 0.21 s moves from frame 1 to 2 and rebuilds, while 0.11 s to 0.13 s stays on frame 1.
        previous = cursor_frame(a, c.clock);
        c.clock += seconds;
        c.frame = cursor_frame(a, c.clock);
    } else {
        c.frame = 0;
    }

    if (c.applied_image == selected && c.applied_shape != kCursorShapeRebuild && c.applied_shape == effective &&
        c.frame == previous)
        return true;

    if (!picture) {
        // A null handle removes the system cursor, which is how shape 0 and the rebuild value hide
        // it; every other shape gives the same arrow.
        win::SetCursor(effective != 0 && effective != kCursorShapeRebuild ? win::LoadCursorA(nullptr, win::IDC_ARROW)
                                                                          : nullptr);
    } else if (!BuildPicture(*rec, selected, column, effective)) {
        return false;
    }

    c.applied_shape = effective;
    c.applied_image = selected;

    // This has to follow the assignment of applied_shape, which HardwareVisible reads: a change to
    // or from shape 0 is what switches the device cursor here.
    const bool visible = HardwareVisible();
    if (int(visible) != c.hardware_shown) TellDevice(visible);
    return true;
}

// An ordinary shape is only recorded and takes effect at the next update_cursor.
// kCursorShapeRebuild leaves the recorded request alone and refreshes at once, with zero seconds
// so that the animation does not advance.
void set_cursor_shape(int shape) {
    CursorState& c = S();
    if (shape != kCursorShapeRebuild) {
        c.requested_shape = shape;
        return;
    }
    c.applied_shape = kCursorShapeRebuild;
    c.refused_image = kNoImage;
    update_cursor(0.0);
}

int get_cursor_shape() { return S().requested_shape; }

void show_hardware_cursor(bool show, bool force) {
    CursorState& c = S();
    c.hardware_wish = show ? 1 : 0;
    const bool visible = HardwareVisible();
    if (int(visible) != c.hardware_shown || force) TellDevice(visible);
}

bool cursor_uses_picture() {
    const CursorRecord* rec = SelectedRecord();
    return rec && rec->is_picture();
}

void move_hardware_cursor(int x, int y) {
    if (IDirect3DDevice9* dev = D3D_CurrentDevice()) dev->SetCursorPosition(x, y, win::D3DCURSOR_IMMEDIATE_UPDATE);
}

void cursor_mouse_moved() {
    if (!cursor_uses_picture()) return;
    // A system cursor left in place would be drawn together with the picture.
    if (win::GetCursor()) win::SetCursor(nullptr);
    if (!game_settings().HWCursor) return;
    show_hardware_cursor(true, false);
    win::POINT p{0, 0};
    win::GetCursorPos(&p);
    move_hardware_cursor(int(p.x), int(p.y));
}

void cursor_over_frame() {
    if (!game_settings().HWCursor) return;
    // The device cursor goes off before the arrow is set, so that the two do not show together;
    // cursor_mouse_moved turns the wish on again.
    show_hardware_cursor(false, false);
    win::SetCursor(win::LoadCursorA(nullptr, win::IDC_ARROW));
}

void release_cursor() {
    CursorState& c = S();
    ReleaseResources();
    c.requested_shape = kCursorShapeRebuild;
    c.applied_shape = kCursorShapeRebuild;
    // The flag is cleared without a call to the device, so the next update that finds the cursor
    // visible calls ShowCursor again.
    c.hardware_shown = 0;
    c.clock = 0.0;
    c.frame = 0;
    win::SetCursor(nullptr);
}

// The setting itself is switched off, so later tests of HWCursor take the software path. Without a
// device there are no capabilities to ask and the setting stays as it is, so this has to run once
// a device exists.
void cap_hardware_cursor() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return;
    if (game_settings().HWCursor && !(app->caps.CursorCaps & win::D3DCURSORCAPS_COLOR)) {
        game_settings().HWCursor = 0;
        log_printf("HWCursor: the device has no colour cursor; the cursor is drawn in the frame");
    }
}

void draw_software_cursor() {
    CursorState& c = S();
    if (!c.sw_texture || game_settings().HWCursor || c.applied_shape == kCursorShapeRebuild) return;
    const CursorRecord* rec = SelectedRecord();
    if (!rec) return;
    win::POINT p = MousePosition();
    // Client pixels to back-buffer pixels when the window shows the frame scaled.
    const ShellState& s = shell_state();
    D3DApplication* app = D3DApplication::Get();
    win::RECT client{};
    if (app && s.main_window && win::GetClientRect(s.main_window, &client) && client.right > 0 && client.bottom > 0 &&
        app->params.BackBufferWidth && app->params.BackBufferHeight) {
        // Multiplying before dividing keeps the precision: in a client area 1600 wide showing a
        // back buffer 800 wide, x 400 becomes 400 * 800 / 1600 = 200.
        p.x = LONG(int64_t(p.x) * app->params.BackBufferWidth / client.right);
        p.y = LONG(int64_t(p.y) * app->params.BackBufferHeight / client.bottom);
    }
    const win::POINT hot = HotSpotInCell(*rec, rec->hot_spots[size_t(ShapeIndex(c.requested_shape))]);
    D3DTexture::DrawAt(c.sw_texture, int(p.x - hot.x), int(p.y - hot.y), nullptr, 0xFFFFFFFFu);
}

// ---- the glide

void set_cursor_move_target(int x, int y) { S().target = x < 0 ? win::POINT{-1, -1} : win::POINT{x, y}; }

// A negative x in the target marks that there is none; a finished or abandoned glide stores -1 for
// this.
bool is_cursor_auto_move_active() { return is_cursor_auto_move_enabled() && S().target.x >= 0; }

void cursor_auto_move(double seconds) {
    CursorState& c = S();
    auto track_mouse = [&c] {
        const win::POINT m = MousePosition();
        c.tracked_x = double(m.x);
        c.tracked_y = double(m.y);
    };
    // Without a glide the tracked position follows the mouse, so the next glide starts where the
    // mouse is and does not mistake earlier movement for the user taking over.
    if (!is_cursor_auto_move_active()) {
        track_mouse();
        return;
    }
    // Fixed ticks keep the glide's pace independent of the refresh rate. Time worth two and a half
    // ticks runs two steps and leaves half a tick for the next call.
    c.glide_accumulator += seconds;
    while (c.glide_accumulator >= kCursorGlideTick) {
        c.glide_accumulator -= kCursorGlideTick;
        const win::POINT m = MousePosition();
        const bool tracked = c.tracked_x >= 0.0;
        // The mouse can only be placed on whole pixels, so the fractional track is truncated in
        // the same way before comparing. A track of 112.5 put the mouse at 112; reading 115 now
        // means that the user moved it, and the glide gives way.
        const bool moved_by_user =
            tracked && (LONG(std::trunc(c.tracked_x)) != m.x || LONG(std::trunc(c.tracked_y)) != m.y);
        if (moved_by_user || (m.x == c.target.x && m.y == c.target.y)) {
            c.target = win::POINT{-1, -1};
        } else {
            if (!tracked) {
                c.tracked_x = double(m.x);
                c.tracked_y = double(m.y);
            }
            const int speed = game_settings().CursorSpeed;
            c.tracked_x = cursor_glide_step(c.tracked_x, int(c.target.x), speed);
            c.tracked_y = cursor_glide_step(c.tracked_y, int(c.target.y), speed);
            MoveMouse(win::POINT{LONG(std::trunc(c.tracked_x)), LONG(std::trunc(c.tracked_y))});
        }
        if (!is_cursor_auto_move_active()) {
            track_mouse();
            break;
        }
    }
}

void set_cursor_disguise_query(bool (*active)()) { S().disguise_active = active; }

// ---- tests

CursorDebugState cursor_debug_state() {
    const CursorState& c = S();
    return CursorDebugState{c.requested_shape, c.applied_shape, c.applied_image, c.clock,
                            c.hardware_wish,   c.hardware_shown, c.target,       c.tracked_x,
                            c.tracked_y,       c.glide_accumulator, c.image != nullptr, c.hw_surface != nullptr,
                            c.sw_texture != nullptr, c.frame};
}

namespace {
// Keeps the disguise query: the one who installs it does so once.
void reset_cursor_state() {
    // The release comes first because overwriting the state would lose the only pointers to these
    // objects.
    ReleaseResources();
    bool (*disguise)() = S().disguise_active;
    S() = CursorState{};
    S().disguise_active = disguise;
}
const foundation::StateReset kCursorReset("shell.cursor", foundation::kShellLayer, reset_cursor_state);
}  // namespace

}  // namespace shell
