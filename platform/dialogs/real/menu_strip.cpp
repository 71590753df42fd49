// The menu strip over Dear ImGui: one ImGui context for the process, fed by
// our own mouse state (only while a menu is open) and rendered into the
// window's default framebuffer by a small renderer of our own. (The OpenGL
// backend of the library loads its functions through GLX, which does not
// reach the EGL context of the offscreen driver; ours goes through epoxy.)
#include "platform/dialogs/real/menu_strip.h"

#include "platform/dialogs/real/imgui_gl.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/background_task.h"
#include "platform/win32/debug.h"
#include "platform/win32/termination.h"
#include "platform/win32/text.h"

namespace win::dialogs_real {

namespace {

inline constexpr float kFontPixels = kImGuiFontPixels;

struct Tracking {
    bool active = false;
    ImVec2 pos{-FLT_MAX, -FLT_MAX};
    bool down = false;
    UINT result = 0;
    int open_index = -1;
    bool any_open = false;
    const std::function<void(int)>* opening = nullptr;
    bool keys[SDL_NUM_SCANCODES] = {};  // keys held, by scan code
    // For Left and Right between the bar's menus: where each enabled menu's
    // title lies (bar index, centre), the open menu's window and whether the
    // highlighted item opens a sub-menu. Written by every drawn frame.
    std::vector<std::pair<int, ImVec2>> titles;
    ImGuiWindow* top_popup = nullptr;
    bool highlight_on_submenu = false;
    bool close_menus = false;  // the next frame starts with every menu closed
    // A popup menu tracked on its own (TrackPopupMenuEx): the menu, where it
    // opens (strip coordinates), its horizontal pivot (0 left, 0.5 centre,
    // 1 right) and whether it was asked to open.
    HMENU popup = nullptr;
    ImVec2 popup_at{0, 0};
    float popup_pivot = 0.0f;
    bool popup_requested = false;
};

// The bar's titles and states and the strip's size, as drawn.
struct StripKey {
    bool set = false;
    int width = 0, height = 0;
    uint64_t items = 0;  // MenuItemsSignature of the bar
    bool operator==(const StripKey&) const = default;
};

struct Strip {
    bool ready = false, failed = false;
    ImFontGlyphRangesBuilder have;  // the characters the atlas holds
    ImVector<ImWchar> ranges;
    bool glyphs_dirty = true;
    // The Japanese font, mapped for the life of the process: the atlas reads
    // only the few glyphs the menus use out of its megabytes.
    void* font_data = nullptr;
    size_t font_size = 0;
    bool font_looked_for = false;
    // The font atlas made ahead of the first strip (PrepareMenuStrip) on a
    // thread of its own while no ImGui context exists; the context uses it.
    std::unique_ptr<ImFontAtlas> atlas;
    bool prepared = false;
    BackgroundTask building;
    Uint64 last_ticks = 0;
    ImGuiContext* context = nullptr;
    Tracking track;
    // The strip as last drawn with no menu open, kept in a texture and drawn
    // from it again while the bar's titles and the strip's size stay the
    // same. A key is kept after it has been drawn twice the same, so that
    // what the library settles in its first frame is in the picture.
    StripKey drawn_key, kept_key;
    GLuint kept_texture = 0, kept_fbo = 0;
    int kept_width = 0, kept_height = 0;
    unsigned frames_built = 0;
};

Strip& S() {
    static Strip s;
    return s;
}

ImGuiGlRenderer& R() {
    static ImGuiGlRenderer r;
    return r;
}

// Maps the first Japanese font found, once.
void MapMenuFont() {
    Strip& s = S();
    if (s.font_looked_for) return;
    s.font_looked_for = true;
    MapJapaneseFont(&s.font_data, &s.font_size);
}

bool EnsureContext() {
    Strip& s = S();
    if (s.ready || s.failed) return s.ready;
    IMGUI_CHECKVERSION();
    s.building.Wait();
    s.context = ImGui::CreateContext(s.atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::StyleColorsLight(&style);
    style.DisplaySafeAreaPadding = ImVec2(0, 0);
    style.FramePadding.y = (float(kMenuStripHeight) - kFontPixels) / 2.0f;
    style.WindowRounding = style.PopupRounding = 0.0f;
    // The arrows move between menus and items; Return chooses (ImGui's
    // activation key is Space, so both are fed to it as Space).
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    if (!R().Create("Menu strip")) {
        log_printf("The window menu's renderer cannot be made: the menu is not drawn");
        ImGui::DestroyContext();
        s.failed = true;
        return false;
    }
    MapMenuFont();
    if (!s.font_data) log_printf("No Japanese font for the window menu; its texts show as '?'");
    for (ImWchar c = 0x20; c < 0x7F; ++c) s.have.AddChar(c);
    s.ready = true;
    return true;
}

// Adds the characters of every text of the menu and its sub-menus.
void NoteGlyphs(HMENU menu, int depth = 0) {
    if (depth > 8) return;
    Strip& s = S();
    for (const MenuItemView& it : MenuItems(menu)) {
        if (NoteTextGlyphs(text::Cp932ToUtf8(it.text), &s.have)) s.glyphs_dirty = true;
        if (it.popup) NoteGlyphs(it.popup, depth + 1);
    }
}

void BuildAtlas(ImFontAtlas* atlas, const ImWchar* ranges, void* font_data, size_t font_size) {
    BuildFontAtlas(atlas, ranges, font_data, font_size, kFontPixels);
}

void RebuildFontIfNeeded() {
    Strip& s = S();
    if (!s.glyphs_dirty) {
        // An atlas made ahead is uploaded at its first use.
        if (!R().has_font()) R().UploadFontAtlas();
        return;
    }
    s.glyphs_dirty = false;
    s.ranges.clear();
    s.have.BuildRanges(&s.ranges);
    BuildAtlas(ImGui::GetIO().Fonts, s.ranges.Data, s.font_data, s.font_size);
    R().UploadFontAtlas();
}

// The system's item pictures, drawn in the item's left end: a cross for the
// close button, a bar for minimise, a box for maximise, two boxes for restore.
void DrawItemPicture(HBITMAP picture, ImVec2 top_left, ImVec2 bottom_right, bool enabled) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float side = kFontPixels * 0.6f;
    const float x0 = top_left.x + ImGui::GetStyle().FramePadding.x;
    const float y0 = (top_left.y + bottom_right.y - side) * 0.5f;
    const ImVec2 a(x0, y0), b(x0 + side, y0 + side);
    const ImU32 colour = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    if (picture == HBMMENU_POPUP_CLOSE) {
        draw->AddLine(a, b, colour, 1.5f);
        draw->AddLine(ImVec2(a.x, b.y), ImVec2(b.x, a.y), colour, 1.5f);
    } else if (picture == HBMMENU_POPUP_MINIMIZE) {
        draw->AddLine(ImVec2(a.x, b.y), b, colour, 2.0f);
    } else if (picture == HBMMENU_POPUP_MAXIMIZE) {
        draw->AddRect(a, b, colour);
    } else if (picture == HBMMENU_POPUP_RESTORE) {
        const float d = side * 0.3f;
        draw->AddRect(ImVec2(a.x + d, a.y), ImVec2(b.x, b.y - d), colour);
        draw->AddRect(ImVec2(a.x, a.y + d), ImVec2(b.x - d, b.y), colour);
    } else {
        draw->AddRect(a, b, colour);  // a picture of the program's own: its place
    }
}

void DrawItems(HMENU menu, int depth) {
    std::vector<MenuItemView> items = MenuItems(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItemView& it = items[i];
        if (it.state & MF_SEPARATOR) {
            ImGui::Separator();
            continue;
        }
        std::string label, shortcut;
        SplitMenuText(it.text, &label, &shortcut);
        const bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
        ImGui::PushID(int(i));
        if (it.popup) {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            if (g.NavWindow == ImGui::GetCurrentWindow() && g.NavId == ImGui::GetID(label.c_str()))
                S().track.highlight_on_submenu = true;
            if (depth < 8 && ImGui::BeginMenu(label.c_str(), enabled)) {
                DrawItems(it.popup, depth + 1);
                ImGui::EndMenu();
            }
        } else {
            // An item with a picture leaves room for it left of its text.
            if (it.bitmap) label.insert(0, "     ");
            if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(),
                                (it.state & MF_CHECKED) != 0, enabled))
                S().track.result = it.id;
            if (it.bitmap) DrawItemPicture(it.bitmap, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled);
        }
        ImGui::PopID();
    }
}

void DrawBar(HMENU bar) {
    Tracking& t = S().track;
    int open_now = -1;
    t.titles.clear();
    t.top_popup = nullptr;
    t.highlight_on_submenu = false;
    if (ImGui::BeginMainMenuBar()) {
        std::vector<MenuItemView> items = MenuItems(bar);
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuItemView& it = items[i];
            if (it.state & MF_SEPARATOR) continue;
            std::string label, shortcut;
            SplitMenuText(it.text, &label, &shortcut);
            const bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
            ImGui::PushID(int(i));
            if (it.popup) {
                if (enabled) {
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
                    t.titles.emplace_back(int(i), ImVec2(at.x + ImGui::GetStyle().ItemSpacing.x * 0.5f + size.x * 0.5f,
                                                         float(kMenuStripHeight) / 2.0f));
                }
                if (ImGui::BeginMenu(label.c_str(), enabled)) {
                    open_now = int(i);
                    t.top_popup = ImGui::GetCurrentWindow();
                    // The owner sets the states before the popup shows.
                    if (t.active && t.open_index != int(i) && t.opening) {
                        t.open_index = int(i);
                        (*t.opening)(int(i));
                    }
                    DrawItems(it.popup, 1);
                    ImGui::EndMenu();
                }
            } else if (ImGui::MenuItem(label.c_str(), nullptr, (it.state & MF_CHECKED) != 0, enabled)) {
                t.result = it.id;
            }
            ImGui::PopID();
        }
        ImGui::EndMainMenuBar();
    }
    t.any_open = open_now >= 0;
    if (open_now < 0) t.open_index = -1;
}

// The tracked popup menu, opened at its point on the first frame; it counts
// as the open menu while it shows.
void DrawPopup() {
    Tracking& t = S().track;
    if (!t.popup_requested) {
        ImGui::OpenPopup("##tracked popup");
        t.popup_requested = true;
    }
    ImGui::SetNextWindowPos(t.popup_at, ImGuiCond_Appearing, ImVec2(t.popup_pivot, 0.0f));
    t.any_open = false;
    if (ImGui::BeginPopup("##tracked popup")) {
        t.any_open = true;
        t.top_popup = ImGui::GetCurrentWindow();
        DrawItems(t.popup, 1);
        ImGui::EndPopup();
    }
}

// What the strip shows with no menu open: the titles of the bar with their
// states, and the strip's size.
StripKey KeyOfStrip(HMENU bar, int width, int height) {
    return StripKey{true, width, height, MenuItemsSignature(bar)};
}

// Copies the strip's rows (the top `rows` of a window `height` high) from the
// window's framebuffer into the kept texture (save) or back (false: nothing
// kept to draw).
bool CopyStrip(bool save, int width, int height, int rows) {
    Strip& s = S();
    if (save && (!s.kept_fbo || s.kept_width != width || s.kept_height != rows)) {
        if (s.kept_fbo) glDeleteFramebuffers(1, &s.kept_fbo);
        if (s.kept_texture) glDeleteTextures(1, &s.kept_texture);
        glCreateTextures(GL_TEXTURE_2D, 1, &s.kept_texture);
        glTextureStorage2D(s.kept_texture, 1, GL_RGBA8, width, rows);
        glCreateFramebuffers(1, &s.kept_fbo);
        glNamedFramebufferTexture(s.kept_fbo, GL_COLOR_ATTACHMENT0, s.kept_texture, 0);
        s.kept_width = width;
        s.kept_height = rows;
    }
    if (!s.kept_fbo || s.kept_width != width || s.kept_height != rows) return false;
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    const GLboolean scissor_on = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const int top = height - rows;  // GL's rows count from the bottom
    if (save) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.kept_fbo);
        glBlitFramebuffer(0, top, width, height, 0, 0, width, rows, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.kept_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, rows, 0, top, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    if (scissor_on) glEnable(GL_SCISSOR_TEST);
    return true;
}

}  // namespace

unsigned MenuStripFramesBuilt() { return S().frames_built; }

bool TrackingPopupMenu() { return S().track.popup != nullptr; }

bool MenuStripUnchanged(HWND hwnd, int width, int height) {
    const Strip& s = S();
    HMENU bar = GetMenu(hwnd);
    if (s.track.popup) return false;
    if (!bar || width <= 0 || height <= 0) return true;  // no strip is drawn
    const bool still = s.context && !s.track.active && !s.track.close_menus && s.context->OpenPopupStack.Size == 0;
    return still && s.kept_key.set && KeyOfStrip(bar, width, height) == s.kept_key;
}

bool MenuStripMayDraw() {
    ImGuiContext* now = ImGui::GetCurrentContext();
    return !now || now == S().context;
}

void PrepareMenuStrip(HWND hwnd) {
    Strip& s = S();
    HMENU bar = GetMenu(hwnd);
    if (!bar || s.ready || s.failed || s.prepared) return;
    s.prepared = true;  // once: the thread is started once
    MapMenuFont();
    for (ImWchar c = 0x20; c < 0x7F; ++c) s.have.AddChar(c);
    NoteGlyphs(bar);
    s.ranges.clear();
    s.have.BuildRanges(&s.ranges);
    s.glyphs_dirty = false;
    s.atlas = std::make_unique<ImFontAtlas>();
    ImFontAtlas* atlas = s.atlas.get();
    const ImWchar* ranges = s.ranges.Data;
    void* data = s.font_data;
    size_t size = s.font_size;
    s.building.StartOnce([atlas, ranges, data, size] { BuildAtlas(atlas, ranges, data, size); });
}

void SplitMenuText(const std::string& cp932, std::string* label, std::string* shortcut) {
    std::string l, sc;
    bool after_tab = false;
    for (size_t i = 0; i < cp932.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(cp932[i]);
        std::string& out = after_tab ? sc : l;
        if (text::IsLeadByte(c) && i + 1 < cp932.size()) {
            out += cp932[i];
            out += cp932[++i];
            continue;
        }
        if (c == '\t' && !after_tab) {
            after_tab = true;
            continue;
        }
        if (c == '&') {
            if (i + 1 < cp932.size() && cp932[i + 1] == '&') out += cp932[++i];
            continue;
        }
        out += char(c);
    }
    *label = text::Cp932ToUtf8(l);
    *shortcut = text::Cp932ToUtf8(sc);
}

void DrawMenuStrip(HWND hwnd, int width, int height) {
    HMENU bar = GetMenu(hwnd);
    Strip& s = S();
    if ((!bar && !s.track.popup) || width <= 0 || height <= 0 || !EnsureContext()) return;
    const int rows = std::min(kMenuStripHeight, height);
    // With no menu open and none to close, the bar alone is drawn: from the
    // kept picture when nothing it shows has changed.
    const bool still =
        !s.track.active && !s.track.close_menus && ImGui::GetCurrentContext()->OpenPopupStack.Size == 0;
    StripKey key;
    if (still) {
        key = KeyOfStrip(bar, width, height);
        if (key == s.kept_key && CopyStrip(false, width, height, rows)) {
            s.last_ticks = SDL_GetTicks64();
            return;
        }
    }
    s.kept_key = {};
    // The device's own bindings would change what ImGui uploads and samples:
    // its sampler object on unit 0 and a pixel unpack buffer.
    GLint active = GL_TEXTURE0, sampler = 0, unpack = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    glBindSampler(0, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (bar) NoteGlyphs(bar);
    if (s.track.popup) NoteGlyphs(s.track.popup);
    RebuildFontIfNeeded();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    Uint64 now = SDL_GetTicks64();
    io.DeltaTime = s.last_ticks && now > s.last_ticks ? float(now - s.last_ticks) / 1000.0f : 1.0f / 60.0f;
    s.last_ticks = now;
    io.MousePos = s.track.active ? s.track.pos : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = s.track.active && s.track.down;
    static_assert(SDL_NUM_SCANCODES <= IM_ARRAYSIZE(io.KeysDown));
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) io.KeysDown[k] = s.track.active && s.track.keys[k];
    ImGui::NewFrame();
    // Outside the menu loop no menu stays open.
    if ((!s.track.active || s.track.close_menus) && ImGui::GetCurrentContext()->OpenPopupStack.Size > 0)
        ImGui::ClosePopupToLevel(0, false);
    s.track.close_menus = false;
    if (bar) DrawBar(bar);
    if (s.track.popup) DrawPopup();
    ImGui::Render();
    // ImGui draws for GL's usual lower-left origin.
    GLint origin = GL_LOWER_LEFT, depth = GL_NEGATIVE_ONE_TO_ONE;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &depth);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    R().Render(ImGui::GetDrawData(), width, height);
    glClipControl(GLenum(origin), GLenum(depth));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
    glBindSampler(0, GLuint(sampler));
    glActiveTexture(GLenum(active));
    ++s.frames_built;
    const bool still_after = still && !s.track.active && ImGui::GetCurrentContext()->OpenPopupStack.Size == 0;
    if (still_after && key == s.drawn_key && CopyStrip(true, width, height, rows)) s.kept_key = key;
    s.drawn_key = still_after ? key : StripKey{};
}

namespace {

// Opens the menu whose title lies at `title` for the keyboard, as if clicked:
// the pointer rests on the title for a frame, clicks and leaves, so that the
// menu follows the keys alone until the mouse moves. The menu shows its
// highlighted item at once, so that Return chooses it (a click hides the
// highlight until a key moves it).
void OpenFromKeyboard(ImVec2 title, const std::function<void()>& repaint) {
    Tracking& t = S().track;
    t.pos = title;
    repaint();
    t.down = true;
    repaint();
    t.down = false;
    repaint();
    t.pos = ImVec2(-FLT_MAX, -FLT_MAX);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

// Left and Right move between the bar's menus as in a desktop menu bar: Left
// from the open menu's own items (not from a sub-menu, which it closes) and
// Right from an item that opens no sub-menu. Returns -1 or +1 for a move to
// the previous or next menu, 0 when the key is the menu's own.
int NextMenuStep(bool right) {
    const Tracking& t = S().track;
    if (t.titles.size() < 2) return 0;
    if (right) return t.highlight_on_submenu ? 0 : 1;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.NavWindow == nullptr || g.NavWindow == t.top_popup ? -1 : 0;
}

// Closes the open menus and opens the menu step places away (wrapping), as
// the keyboard's first menu opens.
void OpenNeighbourMenu(int step, const std::function<void()>& repaint) {
    Tracking& t = S().track;
    const int count = int(t.titles.size());
    int at = 0;
    while (at < count && t.titles[size_t(at)].first != t.open_index) ++at;
    if (at == count) return;
    for (bool& key : t.keys) key = false;
    t.close_menus = true;
    OpenFromKeyboard(t.titles[size_t((at + step + count) % count)].second, repaint);
}

}  // namespace

namespace {

// Feeds the window's native events to the open menu until an item is chosen
// or the menu is dismissed; returns the chosen command (0 for none).
UINT RunTracking(SDL_Window* window, const std::function<void()>& repaint) {
    Tracking& t = S().track;
    const Uint32 id = SDL_GetWindowID(window);
    std::vector<SDL_Event> put_back;
    bool cancel = false;
    for (int frame = 0; !cancel; ++frame) {
        int switch_step = 0;
        SDL_Event e;
        bool got = SDL_WaitEventTimeout(&e, 30) != 0;
        // One button change a frame, so that a quick click is seen as a
        // press and then a release.
        bool button_changed = false;
        while (got) {
            switch (e.type) {
                case SDL_MOUSEMOTION:
                    if (e.motion.windowID == id) t.pos = ImVec2(float(e.motion.x), float(e.motion.y));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                        t.pos = ImVec2(float(e.button.x), float(e.button.y));
                        t.down = e.type == SDL_MOUSEBUTTONDOWN;
                        button_changed = true;
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    const bool down = e.type == SDL_KEYDOWN;
                    const SDL_Keycode sym = e.key.keysym.sym;
                    // Escape leaves the menu, and so do Alt and F10 as they opened it.
                    if (down && (sym == SDLK_ESCAPE || sym == SDLK_LALT || sym == SDLK_RALT || sym == SDLK_F10)) {
                        cancel = true;
                        break;
                    }
                    SDL_Scancode code = e.key.keysym.scancode;
                    if (down && t.any_open && !t.popup && (code == SDL_SCANCODE_LEFT || code == SDL_SCANCODE_RIGHT)) {
                        const int step = NextMenuStep(code == SDL_SCANCODE_RIGHT);
                        if (step != 0) {
                            switch_step = step;
                            button_changed = true;
                            break;
                        }
                    }
                    if (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) code = SDL_SCANCODE_SPACE;
                    if (code > SDL_SCANCODE_UNKNOWN && code < SDL_NUM_SCANCODES && t.keys[code] != down) {
                        t.keys[code] = down;
                        button_changed = true;  // one change a frame, as for the buttons
                    }
                    break;
                }
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) cancel = true;
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        cancel = true;
                        put_back.push_back(e);
                    }
                    break;
                case SDL_QUIT:
                    cancel = true;
                    put_back.push_back(e);
                    break;
                default:
                    break;
            }
            got = !button_changed && SDL_PollEvent(&e) != 0;
        }
        if (switch_step != 0) OpenNeighbourMenu(switch_step, repaint);
        repaint();
        if (t.result) break;
        if (frame >= 1 && !t.any_open && !t.down) break;  // dismissed
        if (window_detail::TerminationRequested()) break;
    }
    UINT result = cancel ? 0 : t.result;
    t = Tracking{};
    repaint();
    for (SDL_Event& e : put_back) SDL_PushEvent(&e);
    return result;
}

}  // namespace

UINT TrackMenuStrip(SDL_Window* window, HWND hwnd, POINT client_point,
                    const std::function<void(int popup_index)>& opening, const std::function<void()>& repaint) {
    if (!window || !GetMenu(hwnd) || !EnsureContext()) return 0;
    Tracking& t = S().track;
    t = Tracking{};
    t.active = true;
    t.opening = &opening;
    if (MenuLoopFromKeyboard(client_point)) {
        // From the keyboard the first menu of the bar opens.
        OpenFromKeyboard(ImVec2(kFontPixels, float(kMenuStripHeight) / 2.0f), repaint);
    } else {
        // The click that started the loop opens the menu under the pointer.
        t.pos = ImVec2(float(client_point.x), float(client_point.y + kMenuStripHeight));
        t.down = true;
        repaint();
        t.down = false;
        repaint();
    }
    return RunTracking(window, repaint);
}

UINT TrackPopupMenu(SDL_Window* window, HWND hwnd, HMENU popup, POINT client_point, UINT flags,
                    const std::function<void()>& repaint) {
    if (!window || !IsMenu(popup) || !EnsureContext()) return 0;
    Tracking& t = S().track;
    t = Tracking{};
    t.active = true;
    t.popup = popup;
    t.popup_at = ImVec2(float(client_point.x), float(client_point.y + MenuStripHeight(hwnd)));
    t.popup_pivot = (flags & TPM_RIGHTALIGN) ? 1.0f : (flags & TPM_CENTERALIGN) ? 0.5f : 0.0f;
    // The popup opens with nothing highlighted; the pointer or the arrows
    // pick an item. It is laid out in its first frame and shown from the
    // second, so both are drawn before a click can land on it.
    repaint();
    repaint();
    return RunTracking(window, repaint);
}

void ShutdownMenuStrip() {
    Strip& s = S();
    if (!s.ready) return;
    if (s.kept_fbo) glDeleteFramebuffers(1, &s.kept_fbo);
    if (s.kept_texture) glDeleteTextures(1, &s.kept_texture);
    s.kept_fbo = s.kept_texture = 0;
    s.kept_width = s.kept_height = 0;
    s.kept_key = {};
    s.drawn_key = {};
    R().Destroy();
    ImGui::DestroyContext();
    s.context = nullptr;
    s.atlas.reset();
    s.ready = false;
    s.glyphs_dirty = true;
    s.have.Clear();
}

}  // namespace win::dialogs_real
