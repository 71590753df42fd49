#include "platform/dialogs/real/imgui_dialog_host.h"

#include <SDL.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialogs/answers.h"
#include "platform/dialogs/line_breaks.h"
#include "platform/dialogs/real/imgui_gl.h"
#include "platform/win32/debug.h"
#include "platform/win32/message_box.h"
#include "platform/win32/termination.h"
#include "platform/win32/text.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/window.h"

namespace win::dialogs_real {

namespace {

// Pixels per dialog unit.
constexpr float kUnitX = 2.0f, kUnitY = 2.0f;

struct OpenBox {
    std::string text, caption;  // UTF-8
    UINT type = 0;
    int answer = 0;  // 0 while open
};

// One dialog window while it runs.
struct Session {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ImGuiContext* imgui = nullptr;
    ImFontAtlas atlas;
    ImFontGlyphRangesBuilder have;
    ImVector<ImWchar> ranges;
    bool glyphs_dirty = true;
    ImGuiGlRenderer renderer;
    Uint64 last_ticks = 0;
    int frame = 0;
    // Hovering, for the tooltips.
    const void* hovered = nullptr;
    Uint64 hover_since = 0;
    // Timers: when each fires next, by (template, timer).
    std::map<std::pair<int, UINT_PTR>, Uint64> due;
    OpenBox* box = nullptr;
    std::vector<SDL_Event> put_back;
    std::map<std::pair<int, int>, RECT> drawn;
    bool owns_window = true;  // a modeless dialog's window belongs to its handle
    // Input waiting for the dialog's next frame: a modeless dialog's, read
    // from the program's queue; a modal one's that came twice for one key or
    // button within a frame.
    std::deque<SDL_Event> pending;
    // A modeless dialog acts after its frame is shown (what it does may
    // destroy it, and its window, and this session); a modal one at once.
    bool defer_actions = false;
    std::function<bool()> deferred;
};

// What the player did to a control: done now, or kept for the frame's end.
bool Act(Session& s, std::function<bool()> action) {
    if (!s.defer_actions) return action();
    s.deferred = std::move(action);
    return true;
}

Session* g_session = nullptr;
std::map<std::pair<int, int>, RECT> g_last_drawn;

std::string Utf8(const std::string& cp932) { return text::Cp932ToUtf8(cp932); }

// A caption without its "&" mnemonics ("&&" stays one '&') and "<a>" tags.
// A link's text has no mnemonics: its '&' stays (an address's query needs it).
std::string Label(const std::string& cp932, bool mnemonics = true) {
    std::string u = Utf8(cp932), out;
    for (size_t i = 0; i < u.size(); ++i) {
        if (u.compare(i, 3, "<a>") == 0) {
            i += 2;
            continue;
        }
        if (u.compare(i, 4, "</a>") == 0) {
            i += 3;
            continue;
        }
        if (u[i] == '&' && mnemonics) {
            if (i + 1 < u.size() && u[i + 1] == '&') out += u[++i];
            continue;
        }
        out += u[i];
    }
    return out;
}

void CollectDialogs(Dialog& d, std::vector<Dialog*>* out) {
    out->push_back(&d);
    for (const auto& p : d.pages()) CollectDialogs(*p, out);
}

// Where a dialog's controls start: a page sits inside its parent's tab control.
ImVec2 Origin(Dialog& d) {
    if (!d.parent()) return ImVec2(0, 0);
    ImVec2 base = Origin(*d.parent());
    for (const DialogControl& c : d.parent()->controls())
        if (c.kind == ControlKind::Tab) return ImVec2(base.x + float(c.x + 4) * kUnitX, base.y + float(c.y + 16) * kUnitY);
    return base;
}

void NoteDialogGlyphs(Session& s, Dialog& root) {
    std::vector<Dialog*> all;
    CollectDialogs(root, &all);
    for (Dialog* d : all) {
        if (NoteTextGlyphs(Utf8(d->title()), &s.have)) s.glyphs_dirty = true;
        for (const DialogControl& c : d->controls()) {
            if (NoteTextGlyphs(Utf8(c.text), &s.have)) s.glyphs_dirty = true;
            if (NoteTextGlyphs(Utf8(c.tooltip), &s.have)) s.glyphs_dirty = true;
            for (const DialogItem& it : c.items) {
                if (NoteTextGlyphs(Utf8(it.text), &s.have)) s.glyphs_dirty = true;
                for (const std::string& cell : it.cells)
                    if (NoteTextGlyphs(Utf8(cell), &s.have)) s.glyphs_dirty = true;
            }
            for (const ListColumn& col : c.columns)
                if (NoteTextGlyphs(Utf8(col.text), &s.have)) s.glyphs_dirty = true;
        }
    }
    if (s.box) {
        if (NoteTextGlyphs(s.box->text, &s.have)) s.glyphs_dirty = true;
        if (NoteTextGlyphs(s.box->caption, &s.have)) s.glyphs_dirty = true;
    }
}

void RebuildFont(Session& s) {
    if (!s.glyphs_dirty && s.renderer.has_font()) return;
    s.glyphs_dirty = false;
    s.ranges.clear();
    s.have.BuildRanges(&s.ranges);
    void* data = nullptr;
    size_t size = 0;
    MapJapaneseFont(&data, &size);
    BuildFontAtlas(ImGui::GetIO().Fonts, s.ranges.Data, data, size, kImGuiFontPixels);
    s.renderer.UploadFontAtlas();
}

void Remember(Session& s, Dialog& d, int id) {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    s.drawn[{d.template_id(), id}] = RECT{LONG(a.x), LONG(a.y), LONG(b.x), LONG(b.y)};
}

// The lines of the tooltip drawn last (ImGuiDialogHost::TooltipLines).
std::vector<std::string> g_tooltip_lines;

void Tooltip(Session& s, const DialogControl& c) {
    if (!c.tooltip_attached || c.tooltip_delay_ms < 0) return;
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    const Uint64 now = SDL_GetTicks64();
    if (s.hovered != &c) {
        s.hovered = &c;
        s.hover_since = now;
    }
    if (now - s.hover_since >= Uint64(c.tooltip_delay_ms) && !c.tooltip.empty()) {
        // Laid out as Japanese text is set (no line begins with "。"), at
        // most 512 pixels wide and never wider than the window.
        const float width = std::min(512.0f, ImGui::GetIO().DisplaySize.x - 24.0f);
        std::vector<std::string> lines = BreakLines(Utf8(c.tooltip), std::max(width, 64.0f), [](std::string_view t) {
            return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x;
        });
        ImGui::BeginTooltip();
        for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
        ImGui::EndTooltip();
        g_tooltip_lines = std::move(lines);
    }
}

// A report list: its columns of non-zero width with their headers, a row per item.
void DrawReportList(const DialogControl& c, const ImVec2& size) {
    std::vector<size_t> shown;
    for (size_t k = 0; k < c.columns.size(); ++k)
        if (c.columns[k].width > 0) shown.push_back(k);
    if (shown.empty() || shown.size() > 64) {
        ImGui::Dummy(size);
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_ScrollX | ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("##report", int(shown.size()), flags, size)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (size_t k : shown)
        ImGui::TableSetupColumn(Utf8(c.columns[k].text).c_str(), ImGuiTableColumnFlags_WidthFixed,
                                float(c.columns[k].width));
    ImGui::TableHeadersRow();
    for (const DialogItem& row : c.items) {
        ImGui::TableNextRow();
        for (size_t k = 0; k < shown.size(); ++k) {
            ImGui::TableSetColumnIndex(int(k));
            const size_t col = shown[k];
            if (col < row.cells.size()) ImGui::TextUnformatted(Utf8(row.cells[col]).c_str());
        }
    }
    ImGui::EndTable();
}

// An edit field's text as its widget shows it (UTF-8; "\r\n" as "\n" in a
// multi-line field), and the typed text back.
std::string EditShown(const DialogControl& c, const std::string& cp932) {
    std::string u = Utf8(cp932);
    if (c.multi_line) std::erase(u, '\r');
    return u;
}

std::string EditTyped(const DialogControl& c, const char* utf8) {
    std::string cp932 = text::Utf8ToCp932(utf8);
    if (!c.multi_line) return cp932;
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 16);
    for (char ch : cp932) {
        if (ch == '\r') continue;
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The control whose caret a request may move (the widget's callback data),
// and the selection the widget holds (bytes of the control's text; -1 before
// the widget reported one).
struct CaretRequest {
    Dialog* dialog;
    int id;
    int typed_start = -1, typed_end = -1;
};

// While the widget has the keys: a caret the dialog asked for goes in (the
// widget scrolls to it), with the control's text when the dialog put other
// text there meanwhile (a refused key taken back); then the widget's
// selection is noted for the dialog.
int ApplyCaretRequest(ImGuiInputTextCallbackData* data) {
    auto* r = static_cast<CaretRequest*>(data->UserData);
    DialogControl* c = r->dialog->Item(r->id);
    if (!c) return 0;
    if (c->caret_requested) {
        c->caret_requested = false;
        const std::string shown = EditShown(*c, c->text);
        if (std::string_view(data->Buf, size_t(data->BufTextLen)) != shown &&
            int(shown.size()) < data->BufSize) {
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, shown.data(), shown.data() + shown.size());
        }
        auto at = [&](int cp932_bytes) {
            const size_t n = std::min(size_t(std::max(cp932_bytes, 0)), c->text.size());
            return std::min(int(EditShown(*c, c->text.substr(0, n)).size()), data->BufTextLen);
        };
        data->SelectionStart = at(c->selection_start);
        data->CursorPos = data->SelectionEnd = at(c->selection_end);
    }
    auto typed = [&](int utf8_bytes) {
        const int n = std::clamp(utf8_bytes, 0, data->BufTextLen);
        return int(EditTyped(*c, std::string(data->Buf, size_t(n)).c_str()).size());
    };
    // Without a selection its ends are left where one last was: the caret alone counts.
    const bool selected = data->SelectionStart != data->SelectionEnd;
    const int low = selected ? std::min(data->SelectionStart, data->SelectionEnd) : data->CursorPos;
    const int high = selected ? std::max(data->SelectionStart, data->SelectionEnd) : data->CursorPos;
    r->typed_start = typed(low);
    r->typed_end = typed(high);
    return 0;
}

// An owner-drawn control: painted by its dialog into a bitmap when it is out
// of date (or not yet a texture), shown as that picture.
void DrawOwnerPicture(Session& s, Dialog& d, int id, const ImVec2& size) {
    const SIZE px = d.ItemPixelSize(id);
    const std::pair<int, int> key{d.template_id(), id};
    ImTextureID texture = px.cx > 0 && px.cy > 0 ? s.renderer.Picture(key, px.cx, px.cy, nullptr) : ImTextureID{};
    const DialogControl* c = d.Item(id);
    std::vector<uint32_t> pixels;
    SIZE painted;
    if (c && (!texture || c->needs_paint) && PaintItemPixels(d, id, &pixels, &painted))
        texture = s.renderer.Picture(key, painted.cx, painted.cy, pixels.data());
    if (texture)
        ImGui::Image(texture, size);
    else
        ImGui::Dummy(size);
}

// A hooked owner-drawn control (a page's browser) takes the pointer as a
// window would: moves, the left button and the wheel over it reach its hook
// as mouse messages at its client position (WM_MOUSEWHEEL too).
void PointerToHookedPicture(const DialogControl& c) {
    if (!ImGui::IsItemHovered()) return;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 corner = ImGui::GetItemRectMin();
    const int x = int(io.MousePos.x - corner.x), y = int(io.MousePos.y - corner.y);
    const LPARAM at = MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y)));
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) SendMessageA(c.handle, WM_MOUSEMOVE, 0, at);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) SendMessageA(c.handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) SendMessageA(c.handle, WM_LBUTTONUP, 0, at);
    if (io.MouseWheel != 0.0f)
        SendMessageA(c.handle, WM_MOUSEWHEEL, WPARAM(uint32_t(SHORT(io.MouseWheel * 120.0f)) << 16), at);
}

// Draws the controls of one dialog; what the player does goes to the dialog.
// Returns false when the dialog's tree changed (a page came or went) and
// drawing this frame must stop.
bool DrawControls(Session& s, Dialog& d) {
    const ImVec2 origin = Origin(d);
    const bool focus_now = d.TakeFocusRequest();
    const size_t pages_before = d.root().pages().size();
    for (size_t i = 0; i < d.controls().size(); ++i) {
        const DialogControl c = d.controls()[i];  // a copy: the handlers may change the set
        if (!c.visible || !c.handle) continue;
        if (c.hook) {
            // A hooked control sees its paint message as a window would.
            SendMessageA(c.handle, WM_PAINT, 0, 0);
            if (!d.Item(c.id) || d.ended()) return false;
        }
        ImGui::SetCursorPos(ImVec2(origin.x + float(c.x) * kUnitX, origin.y + float(c.y) * kUnitY));
        const ImVec2 size(float(c.w) * kUnitX, float(c.h) * kUnitY);
        ImGui::PushID(d.template_id());
        ImGui::PushID(c.id == -1 ? int(1000000 + i) : c.id);
        ImGui::BeginDisabled(!c.enabled);
        const std::string label = Label(c.text, c.kind != ControlKind::Link);
        bool acted = false;
        switch (c.kind) {
            case ControlKind::Static:
            case ControlKind::Group:
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
                ImGui::TextUnformatted(label.c_str());
                ImGui::PopTextWrapPos();
                break;
            case ControlKind::Button:
                if (ImGui::Button(label.empty() ? "##button" : label.c_str(), size)) acted = Act(s, [&d, id = c.id] { return d.Click(id); });
                break;
            case ControlKind::Checkbox: {
                bool on = c.checked;
                if (ImGui::Checkbox(label.c_str(), &on)) acted = Act(s, [&d, id = c.id] { return d.Click(id); });
                break;
            }
            case ControlKind::Radio:
                if (ImGui::RadioButton(label.c_str(), c.checked)) acted = Act(s, [&d, id = c.id] { return d.Click(id); });
                break;
            case ControlKind::Link:
                // A long address wraps within the control's width.
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + size.x);
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.1f, 0.3f, 0.9f, 1.0f));
                ImGui::TextUnformatted(label.c_str());
                ImGui::PopStyleColor();
                ImGui::PopTextWrapPos();
                if (ImGui::IsItemClicked()) acted = Act(s, [&d, id = c.id] { return d.Click(id); });
                break;
            case ControlKind::Edit: {
                // A multi-line field keeps "\r\n" line ends; the widget works with "\n".
                std::string u = EditShown(c, c.text);
                std::vector<char> buffer(u.begin(), u.end());
                buffer.resize(u.size() + 1024, '\0');
                ImGuiInputTextFlags flags = c.read_only ? ImGuiInputTextFlags_ReadOnly : 0;
                CaretRequest caret{&d, c.id};
                flags |= ImGuiInputTextFlags_CallbackAlways;
                if (focus_now && c.id == d.focused_item()) ImGui::SetKeyboardFocusHere();
                bool changed = c.multi_line
                                   ? ImGui::InputTextMultiline("##edit", buffer.data(), buffer.size(), size, flags,
                                                               &ApplyCaretRequest, &caret)
                                   : (ImGui::SetNextItemWidth(size.x),
                                      ImGui::InputText("##edit", buffer.data(), buffer.size(), flags,
                                                       &ApplyCaretRequest, &caret));
                if (changed && !c.read_only)
                    acted = Act(s, [&d, id = c.id, t = EditTyped(c, buffer.data()), caret] {
                        return caret.typed_start < 0 ? d.Type(id, t)
                                                     : d.Type(id, t, caret.typed_start, caret.typed_end);
                    });
                break;
            }
            case ControlKind::Combo: {
                ImGui::SetNextItemWidth(size.x);
                const std::string preview =
                    c.selection >= 0 && c.selection < int(c.items.size()) ? Utf8(c.items[size_t(c.selection)].text) : "";
                if (ImGui::BeginCombo("##combo", preview.c_str())) {
                    for (size_t k = 0; k < c.items.size() && !acted; ++k)
                        if (ImGui::Selectable((Utf8(c.items[k].text) + "##" + std::to_string(k)).c_str(),
                                              int(k) == c.selection))
                            acted = Act(s, [&d, id = c.id, k] { return d.Choose(id, int(k)); });
                    ImGui::EndCombo();
                }
                break;
            }
            case ControlKind::Tab: {
                // The labels as a row of buttons over the page's frame.
                ImVec2 p0 = ImGui::GetCursorScreenPos();
                ImGui::GetWindowDrawList()->AddRect(ImVec2(p0.x, p0.y + 22.0f), ImVec2(p0.x + size.x, p0.y + size.y),
                                                    ImGui::GetColorU32(ImGuiCol_Border));
                for (size_t k = 0; k < c.items.size() && !acted; ++k) {
                    if (k) ImGui::SameLine();
                    const bool selected = int(k) == c.selection;
                    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
                    if (ImGui::Button((Utf8(c.items[k].text) + "##tab" + std::to_string(k)).c_str()) && !selected)
                        acted = Act(s, [&d, id = c.id, k] { return d.Choose(id, int(k)); });
                    if (selected) ImGui::PopStyleColor();
                }
                break;
            }
            case ControlKind::Trackbar: {
                int pos = c.position;
                ImGui::SetNextItemWidth(size.x);
                if (ImGui::SliderInt("##slider", &pos, c.range_min, c.range_max) && pos != c.position)
                    acted = Act(s, [&d, id = c.id, pos] { return d.Slide(id, pos); });
                break;
            }
            case ControlKind::UpDown:
                if (ImGui::ArrowButton("##up", ImGuiDir_Up)) {
                    acted = Act(s, [&d, id = c.id] { return d.Spin(id, true); });
                } else {
                    ImGui::SameLine(0.0f, 0.0f);
                    if (ImGui::ArrowButton("##down", ImGuiDir_Down))
                        acted = Act(s, [&d, id = c.id] { return d.Spin(id, false); });
                }
                break;
            case ControlKind::Progress: {
                const float span = float(std::max(1, c.range_max - c.range_min));
                ImGui::ProgressBar(float(c.position - c.range_min) / span, size);
                break;
            }
            case ControlKind::ListView: DrawReportList(c, size); break;
            case ControlKind::Image: ImGui::Dummy(size); break;
            case ControlKind::OwnerStatic:
                DrawOwnerPicture(s, d, c.id, size);
                if (c.hook && c.enabled) PointerToHookedPicture(c);
                break;
        }
        ImGui::EndDisabled();
        if (!acted) {
            Remember(s, d, c.id);
            if (DialogControl* live = d.Item(c.id)) Tooltip(s, *live);
            // The keyboard's focus: a frame around the control.
            if (d.HasKeyFocus(c.id)) {
                const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2),
                                                    ImGui::GetColorU32(ImGuiCol_NavHighlight), 0.0f, 0, 2.0f);
            }
        }
        ImGui::PopID();
        ImGui::PopID();
        if (acted && (d.ended() || d.root().pages().size() != pages_before || !d.Item(c.id))) return false;
        if (acted) return false;  // the handler may have changed the page set: draw again next frame
    }
    return true;
}

void DrawBox(Session& s) {
    OpenBox& b = *s.box;
    const char* id = "##message box";
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        if (!b.caption.empty()) {
            ImGui::TextUnformatted(b.caption.c_str());
            ImGui::Separator();
        }
        ImGui::PushTextWrapPos(480.0f);
        ImGui::TextUnformatted(b.text.c_str());
        ImGui::PopTextWrapPos();
        struct Choice {
            int id;
            const char* label;
        };
        std::vector<Choice> choices;
        switch (b.type & MB_TYPEMASK) {
            case MB_OKCANCEL: choices = {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}}; break;
            case MB_YESNOCANCEL: choices = {{IDYES, "はい"}, {IDNO, "いいえ"}, {IDCANCEL, "キャンセル"}}; break;
            case MB_YESNO: choices = {{IDYES, "はい"}, {IDNO, "いいえ"}}; break;
            case MB_RETRYCANCEL: choices = {{IDRETRY, "再試行"}, {IDCANCEL, "キャンセル"}}; break;
            case MB_ABORTRETRYIGNORE: choices = {{IDABORT, "中止"}, {IDRETRY, "再試行"}, {IDIGNORE, "無視"}}; break;
            default: choices = {{IDOK, "OK"}}; break;
        }
        for (size_t k = 0; k < choices.size(); ++k) {
            if (k) ImGui::SameLine();
            if (ImGui::Button(choices[k].label, ImVec2(96, 0))) b.answer = choices[k].id;
        }
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) b.answer = MessageBoxDefaultButton(b.type);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            b.answer = std::any_of(choices.begin(), choices.end(), [](const Choice& c) { return c.id == IDCANCEL; })
                           ? IDCANCEL
                           : (b.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
        if (b.answer) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// The SDL window an input event belongs to, 0 for an event of no window.
Uint32 EventWindow(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        default: return 0;
    }
}

// An input event into the current ImGui context. A key or button that has
// changed already this frame (in `changed`) is left for the next frame, as
// ImGui sees only the state at each frame's start: false then.
bool ApplyInput(const SDL_Event& e, std::set<int>* changed) {
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION: io.MousePos = ImVec2(float(e.motion.x), float(e.motion.y)); return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button < 1 || e.button.button > 3) return true;
            const int button = e.button.button == 1 ? 0 : e.button.button == 3 ? 1 : 2;
            if (changed && !changed->insert(-1 - button).second) return false;
            io.MousePos = ImVec2(float(e.button.x), float(e.button.y));
            io.MouseDown[button] = e.type == SDL_MOUSEBUTTONDOWN;
            return true;
        }
        case SDL_MOUSEWHEEL: io.MouseWheel += float(e.wheel.y); return true;
        case SDL_TEXTINPUT: io.AddInputCharactersUTF8(e.text.text); return true;
        case SDL_WINDOWEVENT:
            // Keys and buttons held as the window lost the focus are up for it.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
                std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
                io.KeyShift = io.KeyCtrl = io.KeyAlt = false;
            } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = e.key.keysym.scancode;
            if (sc < 0 || sc >= SDL_NUM_SCANCODES) return true;
            if (changed && !changed->insert(sc).second) return false;
            io.KeysDown[sc] = e.type == SDL_KEYDOWN;
            io.KeyShift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            io.KeyCtrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            io.KeyAlt = (e.key.keysym.mod & KMOD_ALT) != 0;
            return true;
        }
        default: return true;
    }
}

// The dialog's own keys: Tab, Return and Space go to the dialog (the focus,
// the default button, the focused button) unless an open list or a field
// being typed in takes them; Tab always moves on, out of a field too. Left
// and Right go to the dialog only for a focused tab strip (its pages).
// True when the dialog took the key.
bool DialogKey(const SDL_Event& e, Dialog& d) {
    if (e.type != SDL_KEYDOWN) return false;
    const SDL_Scancode sc = e.key.keysym.scancode;
    UINT vk = 0;
    if (sc == SDL_SCANCODE_TAB) vk = VK_TAB;
    else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) vk = VK_RETURN;
    else if (sc == SDL_SCANCODE_SPACE) vk = VK_SPACE;
    else if (sc == SDL_SCANCODE_LEFT) vk = VK_LEFT;
    else if (sc == SDL_SCANCODE_RIGHT) vk = VK_RIGHT;
    if (!vk) return false;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return false;
    if (vk == VK_LEFT || vk == VK_RIGHT) {
        Dialog* holder = nullptr;
        const DialogControl* focused = d.KeyFocusControl(&holder);
        if (!focused || focused->kind != ControlKind::Tab || ImGui::GetIO().WantTextInput) return false;
        return d.PressKey(vk, false);
    }
    if (ImGui::GetIO().WantTextInput) {
        if (vk != VK_TAB) return false;
        ImGui::ClearActiveID();
    }
    d.PressKey(vk, (e.key.keysym.mod & KMOD_SHIFT) != 0);
    return true;
}

// An input event of the dialog's own window, taken this frame; false when
// its key or button changed already this frame (ImGui would never see the
// press of a click or tap shorter than a frame): it waits for the next one.
bool TakeOwnInput(Session& s, const SDL_Event& e, Dialog& d, std::set<int>* changed) {
    if (!s.box && DialogKey(e, d)) return true;
    if (!ApplyInput(e, changed)) return false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE && !s.box) d.Close();
    return true;
}

void FeedEvent(Session& s, const SDL_Event& e, Dialog& d, std::set<int>* changed) {
    const Uint32 own = SDL_GetWindowID(s.window);
    if (const Uint32 w = EventWindow(e)) {
        if (w != own) {
            s.put_back.push_back(e);
            return;
        }
        // Input keeps its order: behind input that waits, it waits too.
        if (!s.pending.empty() || !TakeOwnInput(s, e, d, changed)) s.pending.push_back(e);
        return;
    }
    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.windowID != own) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && !s.box) d.Close();
            return;
        case SDL_QUIT: break;
        default: return;  // nothing of ours, nothing another window waits for
    }
    s.put_back.push_back(e);
}

// The start of one frame of a dialog in the session's window: its glyphs in
// the font, the display size (`w`, `h` in pixels) and the time step, and one
// undecorated window over the whole display named `name`.
void BeginDialogFrame(Session& s, Dialog& root, const char* name, int* w, int* h) {
    NoteDialogGlyphs(s, root);
    RebuildFont(s);
    SDL_GL_GetDrawableSize(s.window, w, h);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(*w), float(*h));
    const Uint64 now = SDL_GetTicks64();
    io.DeltaTime = s.last_ticks ? std::max(0.001f, float(now - s.last_ticks) / 1000.0f) : 1.0f / 60.0f;
    s.last_ticks = now;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    s.drawn.clear();
}

void FireDue(Session& s, Dialog& root) {
    const Uint64 now = SDL_GetTicks64();
    std::vector<Dialog*> all;
    CollectDialogs(root, &all);
    std::vector<std::pair<int, UINT_PTR>> fire;
    for (Dialog* d : all)
        for (const auto& [timer, ms] : d->timers()) {
            auto key = std::make_pair(d->template_id(), timer);
            auto it = s.due.find(key);
            if (it == s.due.end()) {
                s.due[key] = now + ms;
            } else if (now >= it->second) {
                it->second = now + ms;
                fire.push_back(key);
            }
        }
    for (const auto& [tmpl, timer] : fire) {
        if (root.ended()) return;
        if (Dialog* d = FindOpenDialog(root, tmpl)) d->FireTimer(timer);
    }
}

// One frame: events, timers, the controls (and an open message box), present.
void Frame(Session& s, Dialog& root, ImGuiDialogHost& host) {
    std::set<int> changed;
    while (!s.pending.empty() && !root.ended() && TakeOwnInput(s, s.pending.front(), root, &changed))
        s.pending.pop_front();
    SDL_Event e;
    while (SDL_PollEvent(&e)) FeedEvent(s, e, root, &changed);
    if (window_detail::TerminationRequested() && !root.ended()) {
        log_printf("%s: cancelled by the termination signal", DialogName(root).c_str());
        if (s.box) s.box->answer = IDCANCEL;
        root.Close();
        if (!root.ended()) root.End(IDCANCEL);
    }
    if (!s.box) FireDue(s, root);
    if (root.ended()) return;
    int w = 0, h = 0;
    BeginDialogFrame(s, root, "##dialog", &w, &h);
    if (s.box) ImGui::BeginDisabled();
    std::vector<Dialog*> all;
    CollectDialogs(root, &all);
    std::vector<int> templates;
    for (Dialog* d : all) templates.push_back(d->template_id());
    for (int t : templates) {
        Dialog* d = FindOpenDialog(root, t);
        if (!d || !DrawControls(s, *d) || root.ended()) break;
    }
    if (s.box) ImGui::EndDisabled();
    if (s.box) DrawBox(s);
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    s.renderer.Render(ImGui::GetDrawData(), w, h);
    g_last_drawn = s.drawn;
    if (host.after_frame) host.after_frame(root, s.frame);
    ++s.frame;
    SDL_GL_SwapWindow(s.window);
}

bool EnsureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_printf("SDL_InitSubSystem(video): %s", SDL_GetError());
        return false;
    }
    win::backend::sdl::WatchDisplayConnection();
    return true;
}

bool StartSession(Session& s, Dialog& d);

bool OpenSession(Session& s, Dialog& d) {
    if (!EnsureSdlVideo()) return false;
    SIZE size = ImGuiDialogHost::WindowSize(d.dialog_template());
    size.cx += LONG(float(d.Size().cx - d.dialog_template().w) * kUnitX);
    size.cy += LONG(float(d.Size().cy - d.dialog_template().h) * kUnitY);
    win::backend::sdl::UseProgramGLAttributes();
    std::string title = Utf8(d.title());
    // Over the window it was opened from, centred on it; a dialog of its own
    // (the launcher) in the middle of the screen.
    int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
    SDL_Rect usable;
    if (d.owner_rect() && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const POINT at = DialogPositionOver(
            *d.owner_rect(), size, RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h});
        x = int(at.x), y = int(at.y);
    }
    s.window = SDL_CreateWindow(title.c_str(), x, y, int(size.cx), int(size.cy), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s.window) {
        log_printf("%s: no window: %s", DialogName(d).c_str(), SDL_GetError());
        return false;
    }
    if (!StartSession(s, d)) {
        SDL_DestroyWindow(s.window);
        s.window = nullptr;
        return false;
    }
    if (!s.renderer.created()) return false;
    SDL_ShowWindow(s.window);
    SDL_StartTextInput();
    return true;
}

// The OpenGL and ImGui contexts of a session in its window.
bool StartSession(Session& s, Dialog& d) {
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context) {
        log_printf("%s: no OpenGL context: %s", DialogName(d).c_str(), SDL_GetError());
        return false;
    }
    win::backend::sdl::KeepGraphicsDriverLoaded();
    SDL_GL_MakeCurrent(s.window, s.context);
    SDL_GL_SetSwapInterval(1);
    s.imgui = ImGui::CreateContext(&s.atlas);
    ImGui::SetCurrentContext(s.imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    const std::pair<ImGuiKey_, SDL_Scancode> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},         {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
        {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE}, {ImGuiKey_Space, SDL_SCANCODE_SPACE},
        {ImGuiKey_Enter, SDL_SCANCODE_RETURN},     {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
    };
    for (const auto& [k, sc] : keys) io.KeyMap[k] = sc;
    ImGui::StyleColorsLight();
    ImGui::GetStyle().WindowRounding = 0.0f;
    for (ImWchar c = 0x20; c < 0x7F; ++c) s.have.AddChar(c);
    s.renderer.Create("Dialog");
    return true;
}

void CloseSession(Session& s) {
    if (s.imgui) {
        s.renderer.Destroy();
        ImGui::DestroyContext(s.imgui);
    }
    if (s.context) SDL_GL_DeleteContext(s.context);
    if (s.window && s.owns_window) SDL_DestroyWindow(s.window);
    for (SDL_Event& e : s.put_back) SDL_PushEvent(&e);
}

// The drawing sessions of the shown modeless dialogs, by window.
std::map<HWND, std::unique_ptr<Session>>& ModelessSessions() {
    static std::map<HWND, std::unique_ptr<Session>> sessions;
    return sessions;
}

constexpr size_t kMaxPendingInput = 1024;

// The input of a modeless dialog's window: the program's queue reads the SDL
// events (and makes the window's messages of them); each event of a window
// with a session waits there for the dialog's next frame.
void ListenForModelessInput() {
    static bool listening = false;
    if (listening) return;
    listening = true;
    backend::sdl::AddEventListener([](const SDL_Event& e) {
        Uint32 window = EventWindow(e);
        if (!window && e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_LEAVE))
            window = e.window.windowID;
        if (!window) return;
        for (auto& [handle, s] : ModelessSessions()) {
            if (!s->window || !s->imgui || SDL_GetWindowID(s->window) != window) continue;
            // A dialog that draws no frames (hidden) keeps only the latest input.
            if (s->pending.size() >= kMaxPendingInput) s->pending.pop_front();
            s->pending.push_back(e);
        }
    });
}

// The OpenGL and ImGui contexts current on entry, current again on leaving.
class KeepContexts {
public:
    KeepContexts()
        : imgui_(ImGui::GetCurrentContext()), window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~KeepContexts() {
        ImGui::SetCurrentContext(imgui_);
        SDL_GL_MakeCurrent(window_, window_ ? context_ : nullptr);
    }
    KeepContexts(const KeepContexts&) = delete;
    KeepContexts& operator=(const KeepContexts&) = delete;

private:
    ImGuiContext* imgui_;
    SDL_Window* window_;
    SDL_GLContext context_;
};

// One frame of a modeless dialog in its own window (its contexts current):
// the input that waited, the controls, present. Returns what the player did,
// to be done once the contexts are put back.
std::function<bool()> ModelessFrame(Session& s, Dialog& d) {
    std::set<int> changed;
    while (!s.pending.empty() && ApplyInput(s.pending.front(), &changed)) s.pending.pop_front();
    int w = 0, h = 0;
    BeginDialogFrame(s, d, "##modeless", &w, &h);
    DrawControls(s, d);
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.94f, 0.94f, 0.94f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    s.renderer.Render(ImGui::GetDrawData(), w, h);
    g_last_drawn = s.drawn;
    ++s.frame;
    SDL_GL_SwapWindow(s.window);
    return std::exchange(s.deferred, nullptr);
}

// Ends a modeless dialog's session (its context made current for it).
void EndModelessSession(std::map<HWND, std::unique_ptr<Session>>::iterator it) {
    KeepContexts keep;
    if (it->second->context) SDL_GL_MakeCurrent(it->second->window, it->second->context);
    CloseSession(*it->second);
    ModelessSessions().erase(it);
}

// Draws one modeless dialog when its window shows (a session for it made on
// its first frame); the contexts current before are current again after.
void DrawModelessDialog(HWND window) {
    auto& sessions = ModelessSessions();
    std::shared_ptr<Dialog> d = KeepModelessDialog(window);
    SDL_Window* native = backend::sdl::WindowOf(window);
    auto found = sessions.find(window);
    if (found != sessions.end() && (!d || !native || found->second->window != native)) {
        EndModelessSession(found);
        found = sessions.end();
    }
    if (!d || !native || !IsWindowVisible(window)) return;
    std::function<bool()> action;
    {
        KeepContexts keep;
        if (found == sessions.end()) {
            auto s = std::make_unique<Session>();
            s->window = native;
            s->owns_window = false;
            if (!StartSession(*s, *d) || !s->renderer.created()) {
                CloseSession(*s);
                // Not tried again: the dialog stays a window of its own without a picture.
                s = std::make_unique<Session>();
                s->window = native;
                s->owns_window = false;
            } else {
                // The dialog's frames come between the program's: they wait for no refresh.
                SDL_GL_SetSwapInterval(0);
                s->defer_actions = true;
            }
            found = sessions.emplace(window, std::move(s)).first;
            ListenForModelessInput();
        }
        Session& s = *found->second;
        if (!s.context || !s.imgui) return;
        SDL_GL_MakeCurrent(s.window, s.context);
        ImGui::SetCurrentContext(s.imgui);
        action = ModelessFrame(s, *d);
    }
    // It may destroy the dialog, its window and its session; a dialog it
    // ends goes as one that a message of its window ends.
    if (action) action();
    if (d->ended()) DestroyModelessDialog(window);
}

// Every 16 ms while a modeless dialog lives, on the program's own queue.
constexpr UINT_PTR kModelessFrameTimer = 0x4F524446;
constexpr UINT kModelessFrameMs = 16;

void ModelessFrameTimer(HWND window, UINT, UINT_PTR, DWORD) { DrawModelessDialog(window); }

}  // namespace

void DrawModelessDialogs() {
    // Sessions of dialogs that are gone end.
    const std::vector<HWND> live = ModelessDialogs();
    auto& sessions = ModelessSessions();
    for (auto it = sessions.begin(); it != sessions.end();) {
        auto next = std::next(it);
        if (std::find(live.begin(), live.end(), it->first) == live.end()) EndModelessSession(it);
        it = next;
    }
    for (HWND window : live) DrawModelessDialog(window);
}

bool ImGuiDialogHost::SupportsModeless() const { return EnsureSdlVideo(); }

void ImGuiDialogHost::ShowModeless(Dialog& d) {
    // The frames come from a timer of the dialog's window: they go on while
    // the program's frames stop (a disguise pauses the game).
    SetTimer(d.handle(), kModelessFrameTimer, kModelessFrameMs, &ModelessFrameTimer);
}

void ImGuiDialogHost::HideModeless(Dialog& d) {
    KillTimer(d.handle(), kModelessFrameTimer);
    auto found = ModelessSessions().find(d.handle());
    if (found != ModelessSessions().end()) EndModelessSession(found);
}

SIZE ImGuiDialogHost::WindowSize(const DialogTemplate& t) {
    return SIZE{LONG(float(t.w) * kUnitX + 16.0f), LONG(float(t.h) * kUnitY + 16.0f)};
}

bool ImGuiDialogHost::Interactive() const {
    if (!EnsureSdlVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void ImGuiDialogHost::Run(Dialog& d) {
    g_tooltip_lines.clear();
    // The dialog's window takes the keys; the program's window gets them back after.
    const HWND had_keys = backend::sdl::WindowWithKeys();
    if (g_session) {
        // A dialog opened from a dialog: shown in a window of its own all the same.
        log_printf("%s: opened over another dialog", DialogName(d).c_str());
    }
    ImGuiContext* previous_imgui = ImGui::GetCurrentContext();
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    Session* outer = g_session;
    Session s;
    if (!OpenSession(s, d)) {
        CloseSession(s);
        ImGui::SetCurrentContext(previous_imgui);
        if (previous_window) SDL_GL_MakeCurrent(previous_window, previous_context);
        g_session = outer;
        cancelling_dialog_host().Run(d);
        return;
    }
    g_session = &s;
    while (!d.ended()) {
        Frame(s, d, *this);
        if (!d.ended()) SDL_Delay(10);
    }
    CloseSession(s);
    g_session = outer;
    ImGui::SetCurrentContext(previous_imgui);
    if (previous_window) SDL_GL_MakeCurrent(previous_window, previous_context);
    backend::sdl::GiveKeysBack(had_keys);
}

int ImGuiDialogHost::MessageBox(Dialog* owner, const std::string& text, const std::string& caption, UINT type) {
    if (!g_session || !owner) return win::MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
    Session& s = *g_session;
    OpenBox box{Utf8(text), Utf8(caption), type, 0};
    OpenBox* outer = s.box;
    s.box = &box;
    Dialog& root = owner->root();
    while (!box.answer && !root.ended()) {
        Frame(s, root, *this);
        if (!box.answer) SDL_Delay(10);
    }
    s.box = outer;
    if (!box.answer) box.answer = MessageBoxDefaultButton(type);
    return box.answer;
}

std::vector<std::string> ImGuiDialogHost::TooltipLines() const { return g_tooltip_lines; }

bool ImGuiDialogHost::ControlRect(int template_id, int id, RECT* rect) const {
    auto it = g_last_drawn.find({template_id, id});
    if (it == g_last_drawn.end()) return false;
    *rect = it->second;
    return true;
}

uint32_t ImGuiDialogHost::ReadPixel(int x, int y) {
    int w = 0, h = 0;
    if (g_session) SDL_GL_GetDrawableSize(g_session->window, &w, &h);
    unsigned char rgba[4] = {};
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

ImGuiDialogHost& imgui_dialog_host() {
    static ImGuiDialogHost h;
    return h;
}

}  // namespace win::dialogs_real

namespace win::dialogs_detail {

DialogHost& native_dialog_host() {
    dialogs_real::ImGuiDialogHost& h = dialogs_real::imgui_dialog_host();
    if (h.Interactive()) return h;
    return cancelling_dialog_host();
}

}  // namespace win::dialogs_detail
