/*
 * Breaks message text into lines that fit the window and draws them into its text texture, at once
 * or character by character. LayoutMessageLine handles the page and the name plate, LineIndent
 * starts the line buffer, and LayoutLine fills the rest of it. When typing, characters enter one
 * shared queue with a time each, and FireDueTextEvents later hands the due ones to
 * DrawMessageText; otherwise LayoutLine calls the drawing itself. A page start clears the texture,
 * the queue and the row heights before anything is laid out. FinishMessageTextDraw has to follow
 * the drawing to put the render target back.
 */
#include "scenario/message_text.h"

#include <algorithm>
#include <cstring>

#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/state_guards.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/text.h"
#include "scenario/later_hooks.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"

namespace scenario {

namespace {

using win::text::IsLeadByte;
using win::text::IsTrailByte;

// Seconds per character, indexed by the TextSpeed option from 0 to 12. The last entry, 0, turns
// typing off, because LayoutLine types only when the time is above 0.
constexpr double kTextSpeedSeconds[13] = {0.115, 0.095, 0.08, 0.065, 0.05, 0.04, 0.03,
                                          0.02,  0.015, 0.01, 0.005, 0.0025, 0};
constexpr char kFullWidthSpace[] = "\x81\x40";
constexpr uint32_t kReadColour = 0xFF00C0FFu;
constexpr uint32_t kCoverageColour = 0xFFC0C0C0u;
// The shadow plane lies this many pixels right of (and below) the others.
constexpr int kShadowOffset = 2;
// Openers: not indented.
constexpr char kOpeners[] = "\x81\x40\x81\x65\x81\x67\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x81\x6B\x81\x69\x81\x6D"
                            "\x81\x6F";
// Line-head forbidden characters: they may hang at the end of a full line.
constexpr char kLineHeadForbidden[] =
    "\x81\x66\x81\x68\x81\x8C\x81\x8D\x81\x41\x81\x42\x81\x58\x81\x72\x81\x74\x81\x76\x81\x78\x81\x7A\x81"
    "\x6C\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82\xE1\x82\xE3\x82\xE5\x82\xEC\x81\x4A\x81\x4B"
    "\x81\x54\x81\x55\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8E\x83"
    "\x95\x83\x96\x81\x45\x81\x5B\x81\x52\x81\x53\x81\x49\x81\x93\x81\x6A\x81\x43\x81\x44\x81\x46\x81\x47"
    "\x81\x48\x81\x6E\x81\x70\x81\x64";

// One character of text: its bytes, and whether it is shown as a space instead.
struct Character {
    size_t length = 0;  // bytes of the text it takes (0 at the terminator)
    // Two bytes at most are filled, so the third stays 0 and the array is a terminated string.
    char bytes[3] = {};
    bool replaced = false;
};

Character ReadChar(const char* p) {
    Character c;
    const unsigned char b = (unsigned char)p[0];
    if (b == 0) return c;
    if (IsLeadByte(b)) {
        // At the end of the text p[1] is the terminator, which is no trail byte, so nothing past
        // the end is read.
        if (IsTrailByte((unsigned char)p[1])) {
            c.length = 2;
            c.bytes[0] = p[0];
            c.bytes[1] = p[1];
            return c;
        }
        // A lead byte without its trail byte (at the end or before another
        // character) takes one byte and shows as a space.
        c.length = 1;
        c.bytes[0] = ' ';
        c.replaced = true;
        return c;
    }
    c.length = 1;
    // A single byte outside printable ASCII still takes one byte of the text but shows as a space;
    // LayoutLine reports such a character by returning false.
    if (b < 0x20 || b > 0x7E) {
        c.bytes[0] = ' ';
        c.replaced = true;
    } else {
        c.bytes[0] = p[0];
    }
    return c;
}

// Whether the two-byte character at p is one of a list of two-byte characters.
bool InList(const char* list, const Character& c) {
    if (c.length != 2 || c.replaced) return false;
    // Stepping by whole pairs keeps the comparison on character boundaries, so the trail byte of
    // one entry and the lead byte of the next never make a match.
    for (const char* l = list; *l; l += 2)
        if (l[0] == c.bytes[0] && l[1] == c.bytes[1]) return true;
    return false;
}

bool IsHex(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The line buffer: a zero-terminated text of at most kLineBufferSize - 1 bytes.
struct LineBuffer {
    // The bytes belong to the caller, must be kLineBufferSize long, and may already hold text,
    // such as the indent; appending goes on after it.
    char* data;
    size_t length;
    explicit LineBuffer(char* d) : data(d), length(strnlen(d, kLineBufferSize - 1)) { data[length] = 0; }
    bool Fits(size_t n) const { return length + n < kLineBufferSize; }
    bool Append(const char* bytes, size_t n) {
        // All or nothing: a two-byte character is never stored by half.
        if (!Fits(n)) return false;
        std::memcpy(data + length, bytes, n);
        length += n;
        data[length] = 0;
        return true;
    }
};

// Width of one full cell in pixels; a missing font or an unset cell width counts as L.
int CellOf(D3DFont* font, int L) {
    return font && font->shared && font->shared->cell_width ? font->shared->cell_width : L;
}

bool Proportional(D3DFont* font) { return font && font->shared && font->shared->proportional(); }

// The setting is read once per page, not for every character.
double TimePerCharacter() {
    TextQueue& q = text_queue();
    // A draw time of 0 or more wins over the TextSpeed option. Otherwise the option's value is
    // kept in pageCharTime until ClearTextQueue sets it back to -1, so a changed option takes
    // effect after the next clearing.
    if (q.drawTime >= 0) return q.drawTime;
    if (q.pageCharTime < 0) q.pageCharTime = CharacterTime();
    return q.pageCharTime;
}

// Finds the parts of a ruby group at p ("{"): base and ruby; false without a closing "}".
bool ParseRuby(const char* p, std::string* base, std::string* ruby, size_t* length) {
    const char* q = p + 1;
    const char* slash = nullptr;
    while (*q && *q != '}') {
        // Only the first slash divides the group; later ones belong to the ruby. "{AB/cd}" gives
        // the base "AB", the ruby "cd" and a length of 7.
        if (*q == '/' && !slash) slash = q;
        // A trail byte can have the value of "}", so pairs are skipped whole. Testing q[1] keeps a
        // lone lead byte at the end from carrying q past the terminator.
        q += (IsLeadByte((unsigned char)*q) && q[1]) ? 2 : 1;
    }
    if (*q != '}') return false;
    if (slash) {
        base->assign(p + 1, size_t(slash - p - 1));
        ruby->assign(slash + 1, size_t(q - slash - 1));
    } else {
        base->assign(p + 1, size_t(q - p - 1));
        ruby->clear();
    }
    *length = size_t(q - p) + 1;
    return true;
}

// The text as it shows: tags dropped, ruby groups reduced to their base,
// global words expanded. At most `limit` bytes are made.
std::string PlainText(const char* p, size_t limit) {
    std::string out;
    while (*p && out.size() < limit) {
        if (*p == '[') {
            // The tag ends with the first character that is not a hexadecimal digit, whatever it
            // is, and that one is dropped too. LayoutLine reads tags the same way, and the two
            // have to agree for the column count to be right.
            ++p;
            while (IsHex((unsigned char)*p)) ++p;
            if (*p) p += ReadChar(p).length;
            continue;
        }
        if (*p == '{') {
            std::string base, ruby;
            size_t n = 0;
            if (ParseRuby(p, &base, &ruby, &n)) {
                out += base;
                p += n;
            } else {
                ++p;
            }
            continue;
        }
        // Just one digit is read, as in LayoutLine: "#12" is word 1 followed by the character 2.
        if (*p == '#' && p[1] >= '0' && p[1] <= '9') {
            out += later().GlobalWord(p[1] - '0');
            p += 2;
            continue;
        }
        const Character c = ReadChar(p);
        out.append(c.bytes, c.length);
        p += c.length;
    }
    // The last piece added can run past the limit. The cut may split a two-byte character, whose
    // remaining lead byte ReadChar then takes as a space.
    if (out.size() > limit) out.resize(limit);
    return out;
}

// The column count of a proportional font: how many characters of this line fit.
int ProportionalColumn(D3DFont* font, const char* buffer, const char* rest, int L) {
    const int cell = CellOf(font, L);
    int count = TextColumn() + 2;
    // Keeps the pixel width when the font's cell differs from L: 22 columns at L = 24 become 44
    // for a cell of 12, and both make 528 pixels.
    if (font->shared->cell_width && font->shared->cell_width != L) count = count * L / font->shared->cell_width;
    const int max_width = cell * count;
    // The buffer comes first because its indent takes up width on the line as well.
    const std::string plain = PlainText((std::string(buffer) + rest).c_str(), 4 * kLineBufferSize);
    size_t fitting = 0;
    bool any = false;
    for (size_t at = 0; at < plain.size();) {
        const size_t next = at + std::max<size_t>(1, ReadChar(plain.c_str() + at).length);
        // Measures the whole prefix again at each step and stops at the first one that reaches
        // max_width.
        if (MeasureText(font, plain.c_str(), plain.c_str() + next) >= max_width) break;
        fitting = next;
        any = true;
        at = next;
    }
    // Bytes become two-byte columns plus one: 40 fitting bytes give 21. LayoutLine's line-head
    // rule then begins at 2 * 21 - 2, the same 40 bytes, and one more character may hang. The
    // result is never below 4.
    return any ? std::max(4, int(fitting / 2) + 1) : 4;
}

D3DFont* RubyFont(int R) {
    MessageWindow& w = message_window();
    // Once the current window has its ruby font, R no longer matters; another size needs
    // w.rubyFont emptied first.
    if (w.rubyFont) return w.rubyFont;
    // Systems with capability flag 0 take the proportional interface face,
    // others the built-in fixed one; below 10 pixels the variant drawn without
    // antialiasing.
    const system_info_t* info = get_system_info();
    const int group = info && (info->os_flags & 1) ? 3 : 1;
    D3DFontDesc d = font_presets[group][R < 10 ? 2 : 0];
    d.logfont.lfHeight = R;
    w.rubyFont = D3D_CreateFontOrNull(d);
    return w.rubyFont;
}

struct PageLines {
    // For each window, the pixel height of every row laid out on its page. LayoutMessageLine fills
    // it and NextMessageRowFits adds it up to find where the next row starts.
    std::vector<int> heights[2];
};
PageLines& page_lines() {
    static PageLines p;
    return p;
}

// Set by DrawMessageText and cleared by FinishMessageTextDraw, so that a frame without drawing
// leaves the render target alone.
bool drew_into_texture = false;

}  // namespace

TextQueue& text_queue() {
    static TextQueue q;
    return q;
}

// Grows with the page: it starts at MsgAutoInterval, and each line adds its buffer's bytes times
// MsgAutoUnit / 2. At the defaults, a line of 40 bytes takes it from 1000 to 2200. Indent and tag
// bytes count too.
uint32_t& auto_wait() {
    static uint32_t w = 0;
    return w;
}

double TextSpeedSeconds(int32_t text_speed) {
    // A negative speed turns into a huge unsigned number and so ends at 12 as well, which means no
    // delay.
    const uint32_t i = std::min<uint32_t>(uint32_t(text_speed), 12);
    return kTextSpeedSeconds[i];
}

double CharacterTime() { return TextSpeedSeconds(int32_t(read_option("TextSpeed", 8))); }
double text_seconds_per_character() { return CharacterTime(); }

// A count below 1 selects the default column, not a column of 1.
void SetTextColumn(int count) { text_queue().column = count < 1 ? kDefaultTextColumn : std::min(count, kMaxTextColumn); }

void SetTextDrawPoint(int x, int y) {
    TextQueue& q = text_queue();
    // One missing coordinate is enough to switch the draw point off, since its readers test both.
    q.drawPointX = x < -10000 ? kNoDrawPoint : x;
    q.drawPointY = y < -10000 ? kNoDrawPoint : y;
}

// 0 shows text at once, and a negative value goes back to the TextSpeed option.
void SetTextDrawTime(double seconds) { text_queue().drawTime = seconds; }

namespace {
bool g_backlog_layout = false;
bool LaidOutAsBacklog() { return g_backlog_layout || later().BacklogViewOpen(); }
}  // namespace

// The former value is kept and put back, so nested guards work as long as they end in reverse
// order.
BacklogLayout::BacklogLayout() : was_(g_backlog_layout) { g_backlog_layout = true; }
BacklogLayout::~BacklogLayout() { g_backlog_layout = was_; }

// A backlog layout ignores the column a script set, so its lines break at the default width.
int TextColumn() { return LaidOutAsBacklog() ? kDefaultTextColumn : text_queue().column; }

int MeasureText(D3DFont* font, const char* begin, const char* end) {
    if (!font || !begin) return 0;
    int w = 0, h = 0;
    font->Measure(begin, end, font->draw_flags, font->IconSource(), &w, &h);
    return w;
}

std::string ExpandGlobalWords(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p;) {
        if (*p == '#') {
            ++p;
            long n = 0;
            // Takes all digits, so "#12" is word 12 here. The number stops growing at nine digits,
            // 999999999 at most, and therefore fits the int passed on. A "#" without digits asks
            // for word 0.
            while (*p >= '0' && *p <= '9') {
                // Longer numbers name no word; they stop growing here.
                if (n < 100000000) n = n * 10 + (*p - '0');
                ++p;
            }
            out += later().GlobalWord(int(n));
            continue;
        }
        const size_t n = (IsLeadByte((unsigned char)*p) && p[1]) ? 2 : 1;
        out.append(p, n);
        p += n;
    }
    return out;
}

// ---- the typing queue

void NoteTextEnd(int x, int y, D3DFont* font, const char* text) {
    // The end position places the click-wait mark, which laying out backlog text must not move.
    if (LaidOutAsBacklog()) return;
    const int L = message_metrics().L;
    const int cell = CellOf(font, L);
    TextQueue& q = text_queue();
    // The mark goes three quarters of a cell past the text: a two-byte character at x = 100 with a
    // cell of 24 gives 100 + 1.75 * 24 = 142. A single byte counts as no full cell, because the
    // division by 2 is done on whole numbers.
    q.endX = int((double(std::strlen(text ? text : "") / 2) + 0.75) * cell + x);
    q.endY = y + (font && font->shared ? font->shared->line_height() : L);
}

void QueueCharacter(TextDrawCallback callback, int x, int y, D3DFont* font, uint32_t colour, const char* text,
                    bool advance) {
    TextQueue& q = text_queue();
    TextQueueEntry e;
    e.time = q.pushTime;
    e.callback = callback;
    e.x = x;
    e.y = y;
    e.font = font;
    // The entry holds its own reference until it is fired or the queue is cleared, so the font
    // outlives the caller's use of it.
    if (font) font->AddRef();
    e.colour = colour;
    e.text = text ? text : "";
    q.entries.push_back(std::move(e));
    // Without the advance, the next entry gets the same time. At 0.015 seconds, three advancing
    // characters are due at 0, 0.015 and 0.03.
    if (advance) q.pushTime += TimePerCharacter();
    NoteTextEnd(x, y, font, text);
}

void FireDueTextEvents() {
    TextQueue& q = text_queue();
    for (size_t i = 0; i < q.entries.size(); ++i) {
        TextQueueEntry& e = q.entries[i];
        // A time of -1 marks an entry as fired. Fired entries stay in the list until
        // ClearTextQueue.
        if (e.time < 0 || e.time > q.now) continue;
        // The callback must not change the queue, because e refers into it and is used again
        // below. No colour carry is passed: each entry was queued with its final colour.
        if (e.callback) e.callback(e.x, e.y, e.font, e.colour, nullptr, e.text.c_str());
        if (e.font) e.font->Release();
        e.font = nullptr;
        e.time = -1;
    }
    FinishMessageTextDraw();
}

bool AllTextEventsFired() {
    for (const TextQueueEntry& e : text_queue().entries)
        if (e.time >= 0) return false;
    return true;
}

// Sets the waiting entries to 0, so the next FireDueTextEvents draws them all, still in queue
// order.
void MakeTextEventsDue() {
    for (TextQueueEntry& e : text_queue().entries)
        if (e.time >= 0) e.time = 0;
}

void ClearTextQueue() {
    TextQueue& q = text_queue();
    // Fired entries have already given up their font and set it to null, so no reference is
    // released twice.
    for (TextQueueEntry& e : q.entries)
        if (e.font) e.font->Release();
    q.entries.clear();
    q.pushTime = 0;
    q.now = 0;
    q.pageCharTime = -1;
}

// Also forgets what scripts set (draw time, draw point, column), which ClearTextQueue keeps from
// page to page.
void ResetTextQueue() {
    ClearTextQueue();
    TextQueue& q = text_queue();
    q.drawTime = -1;
    q.drawPointX = q.drawPointY = kNoDrawPoint;
    q.column = kDefaultTextColumn;
    q.endX = q.endY = 0;
}

void WaitMarkOffset(int* x, int* y) {
    const TextQueue& q = text_queue();
    if (q.drawPointX == kNoDrawPoint || q.drawPointY == kNoDrawPoint) {
        *x = q.endX;
        *y = q.endY;
        return;
    }
    const MessageMetrics m = message_metrics();
    const MessageWindow& w = message_window();
    // With a draw point, the text planes are moved only while being drawn, so the mark needs the
    // distance from the plane's resting place to the drawn one. With S = 1, left = 0, a plane at 0
    // and a draw point of 100, x becomes endX + 100 - 1. The terms must match those in
    // DrawMessageWindows.
    const int px = w.wordPlane ? int(w.wordPlane->x) : m.left;
    const int py = w.wordPlane ? int(w.wordPlane->y) : m.top;
    const int inset = int(1.25 * m.S);
    *x = q.endX + int(q.drawPointX * m.S + m.left) - px - inset;
    *y = q.endY - 4 * m.L / 9 + int(q.drawPointY * m.S + m.top) - inset - py;
}

// ---- drawing

void DrawMessageText(int x, int y, D3DFont* font, uint32_t colour, uint32_t* colour_carry, const char* text) {
    MessageWindow& w = message_window();
    // A text point of y = 0 stands for a frame that has not been loaded; T and the texture halves
    // below depend on it.
    if (w.textPoint.y == 0) LoadMessageFrame();
    if (!font || !text) return;
    drew_into_texture = true;
    const MessageMetrics m = message_metrics();
    const int T = std::min(w.namePoint.y, w.textPoint.y);
    RenderStateGuard alpha_ref(win::D3DRS_ALPHAREF, 1);
    // Each pass stays inside its half of the texture: lines of a page longer
    // than the window runs below the text area are cut off there instead of
    // spilling into the other half, which the screen shows as the window's
    // top (over the name plate and the first lines).
    const LONG half = LONG(std::max(0, m.H - T));
    IDirect3DDevice9* device = D3D_CurrentDevice();
    win::RECT saved_clip{};
    // If the clip rectangle cannot be read, it could not be put back, so both passes run without
    // clipping.
    const bool clip = device && SUCCEEDED(device->GetScissorRect(&saved_clip));
    RenderStateGuard scissor(win::D3DRS_SCISSORTESTENABLE, TRUE, clip);
    auto clip_rows = [&](LONG top) {
        if (!clip) return;
        const win::RECT r{0, top, LONG(std::max(m.W, 1)), top + half};
        device->SetScissorRect(&r);
    };
    // The coverage: light grey, one pixel wider up and left.
    static const float kCoverage[8] = {0, 0, -1, -1, -1, 0, 0, -1};
    // The upper half of the texture takes the coverage, the lower half the coloured text at the
    // same positions.
    clip_rows(0);
    font->Draw(x, y, kCoverage, 4, text, nullptr, nullptr, (font->draw_flags & ~D3DFONT_STYLE_MASK) | 0x300,
               kCoverageColour, nullptr, nullptr, font->IconSource());
    // The coloured text in the lower half.
    static const float kOrigin[2] = {0, 0};
    uint32_t pending = colour_carry ? *colour_carry : 0, current = colour;
    clip_rows(half);
    // With H = 600 and T = 440 the halves are 160 rows high, so text at y = 12 lands in row 172.
    // Only this pass reads and updates the colour carry.
    font->Draw(x, m.H - T + y, kOrigin, 1, text, nullptr, nullptr, font->draw_flags, colour, &pending, &current,
               font->IconSource());
    // The colour in force at the end of this text is handed back, so that a colour tag can last
    // into the next line.
    if (colour_carry) *colour_carry = current;
    if (clip) device->SetScissorRect(&saved_clip);
    // Where the passes drew: the measured text, widened by a line height on
    // every side for the coverage's offsets, overhangs, icons and ruby.
    int width = 0, height = 0;
    font->Measure(text, nullptr, font->draw_flags, font->IconSource(), &width, &height);
    const int pad = std::max(m.L, 8) + 2;
    // Given in upper-half coordinates. DrawTextPlane clips the screen to this area, so a rectangle
    // that is too small would cut off visible text.
    AddMessageInk(w, win::RECT{LONG(x - pad), LONG(y - pad), LONG(x + std::max(width, 0) + pad),
                               LONG(y + std::max({height, m.L, 0}) + pad)});
}

void FinishMessageTextDraw() {
    if (!drew_into_texture) return;
    drew_into_texture = false;
    if (D3DApplication* app = D3DApplication::Get(); app && app->device) D3D_SetRenderTarget(nullptr);
}

// ---- layout

bool LayoutLine(int x, int y, const char* text, int* counter, char* buffer_bytes, uint32_t colour,
                uint32_t* colour_carry, bool breaks, TextDrawCallback callback, D3DFont* font, bool typing,
                int right_edge) {
    const MessageMetrics m = message_metrics();
    const int L = m.L;
    // Font and column limit.
    if (!font) {
        EnsureWindowFont();
        font = message_window().font;
    }
    LineBuffer buffer(buffer_bytes);
    // The counter is an offset into the whole text; each call goes on where the last one stopped.
    const char* p = text + *counter;
    int C = 0;
    if (Proportional(font)) {
        C = ProportionalColumn(font, buffer.data, p, L);
    } else {
        // The two extra columns hold the indent and one hanging character. With a column of 20, C
        // is 22: the indent and 20 two-byte characters make 42 bytes, where the line-head rule
        // starts, and 44 bytes end the line.
        C = TextColumn() + 2;
        if (font && font->shared && font->shared->cell_width && font->shared->cell_width != L)
            C = C * L / font->shared->cell_width;
    }
    C = std::clamp(C, 1, int(kLineBufferSize / 2));
    // With no time per character the line is drawn in one call instead of being queued.
    typing = typing && TimePerCharacter() > 0;
    auto width = [&] { return MeasureText(font, buffer.data, buffer.data + buffer.length); };
    // Whether the line, with these bytes after it, still ends left of the edge.
    auto within_edge = [&](const char* bytes, size_t n) {
        if (right_edge == kNoRightEdge) return true;
        const std::string line = std::string(buffer.data, buffer.length).append(bytes, n);
        return x + MeasureText(font, line.c_str(), line.c_str() + line.size()) <= right_edge;
    };
    uint32_t current = colour;
    // Queued characters are drawn one by one, so the colour carried over from the line before has
    // to be applied here. The direct path leaves that to the callback.
    if (typing && colour_carry && *colour_carry) current = *colour_carry;
    // The indent already in the buffer is queued without using up typing time.
    if (buffer.length) {
        if (typing) QueueCharacter(callback, x + width(), y, font, current, buffer.data, false);
        else NoteTextEnd(x + width(), y, font, buffer.data);
    }
    // Counts shown characters only; buffer.length also includes tags, which take no columns.
    size_t bytes = buffer.length;
    bool ok = true;
    bool tag_mode = false;
    uint32_t tag_value = 0;
    bool laid_out = false;  // something of the text is on this line
    auto lay_out = [&](const Character& c) {
        // A drawable character: queued or noted, then joins the buffer.
        const std::string s(c.bytes, c.length);
        // Tested before queueing, so nothing is queued that the buffer, and with it the next
        // character's position, does not include.
        if (!buffer.Fits(c.length)) return false;
        if (typing) QueueCharacter(callback, x + width(), y, font, current, s.c_str(), true);
        else NoteTextEnd(x + width(), y, font, s.c_str());
        buffer.Append(c.bytes, c.length);
        bytes += c.length;
        laid_out = true;
        return true;
    };
    for (;;) {
        const unsigned char b = (unsigned char)*p;
        // Every line takes at least one character, whatever the column.
        if (b != 0 && bytes >= size_t(2 * C) && !tag_mode && laid_out) break;
        if (breaks && !tag_mode) {
            // The longest form is tested first; otherwise the "\n" half would be left over and
            // make an extra empty line.
            if (p[0] == '\\' && p[1] == 'r' && p[2] == '\\' && p[3] == 'n') {
                *counter += 4;
                break;
            }
            if (p[0] == '\\' && (p[1] == 'r' || p[1] == 'n')) {
                *counter += 2;
                break;
            }
            if (p[0] == '\r' && p[1] == '\n') {
                *counter += 2;
                break;
            }
            if (b == '\r' || b == '\n') {
                *counter += 1;
                break;
            }
        }
        // The counter moves past the terminator, which tells finished text from a line that ended
        // at a break: for 5 bytes it ends at 6.
        if (b == 0) {
            *counter += 1;
            break;
        }
        if (tag_mode) {
            // Hexadecimal digits, then one character that closes the tag (as the font reads it).
            const Character c = ReadChar(p);
            // Whatever character follows the digits closes the tag, and a two-byte one is taken
            // whole.
            const size_t n = IsHex(b) ? 1 : c.length;
            if (!buffer.Append(p, n)) break;
            *counter += int(n);
            p += n;
            if (IsHex(b)) {
                tag_value = tag_value * 16 + (b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10);
                continue;
            }
            tag_mode = false;
            if (typing) {
                // 0 returns to the line's own colour. A value without a full alpha byte keeps the
                // line's alpha: FF8000 on an opaque line gives 0xFFFF8000. Anything from
                // 0xFF000000 up is used as it is.
                if (tag_value == 0) current = colour;
                else if (tag_value < 0xFF000000u) current = (colour & 0xFF000000u) | (tag_value & 0xFFFFFFu);
                else current = tag_value;
                if (colour_carry) *colour_carry = current;
            }
            continue;
        }
        if (b == '[') {
            if (!buffer.Append(p, 1)) break;
            tag_mode = true;
            tag_value = 0;
            *counter += 1;
            ++p;
            continue;
        }
        if (b == '{') {
            std::string base, ruby;
            size_t n = 0;
            if (!ParseRuby(p, &base, &ruby, &n)) {
                // No closing "}": the "{" is dropped and the rest is plain text.
                *counter += 1;
                ++p;
                continue;
            }
            // A group that does not fit starts the next line.
            if (laid_out && (size_t(2 * C - 2) < buffer.length + base.size() || !within_edge(base.data(), base.size())))
                break;
            // Tested for the whole base before any of it is queued, so a group is never split
            // between lines.
            if (!buffer.Fits(base.size())) break;
            // 1, 3. The base as ordinary text.
            const int R = 4 * L / 9;
            // The ruby is 4/9 of the text size and sits that much higher: with L = 27, 12 pixels.
            const int ruby_y = y - 4 * L / 9 + int(1.25 * m.S);
            const int Wb = MeasureText(font, base.c_str(), base.c_str() + base.size());
            const int baseX = width();
            for (size_t at = 0; at < base.size();) {
                const Character c = ReadChar(base.c_str() + at);
                if (c.replaced) ok = false;
                const std::string s(c.bytes, c.length);
                const int bx = x + baseX + MeasureText(font, base.c_str(), base.c_str() + at);
                if (typing) QueueCharacter(callback, bx, y, font, current, s.c_str(), true);
                else NoteTextEnd(bx, y, font, s.c_str());
                at += c.length;
            }
            // The ruby over it.
            if (!ruby.empty() && read_option("MsgUseRuby", 1)) {
                D3DFont* rf = RubyFont(R);
                const int K = int(ruby.size());
                for (int G = 0; G < K;) {
                    const Character c = ReadChar(ruby.c_str() + G);
                    // Ruby wider than its base is centred over it, otherwise it is spread evenly.
                    // With L = 27 and R = 12, three characters over a 27-pixel base land at -5, 7
                    // and 19 after the 6 taken off below. Two over a 54-pixel base land at 7 and
                    // 34, in the middle of each half.
                    const int rx = Wb < R * K / 2 ? Wb / 2 - R * K / 4 + R * G / 2 + R / 2 + baseX
                                                  : (G + 1) * Wb / K + baseX;
                    const std::string s(c.bytes, c.length);
                    if (rf) {
                        // Ruby does not advance the time, so all of it appears together with the
                        // character that follows the base.
                        if (typing) QueueCharacter(callback, x + rx - 4 * L / 18, ruby_y, rf, 0xFFFFFFFFu, s.c_str(), false);
                        else if (callback) callback(x + rx - 4 * L / 18, ruby_y, rf, 0xFFFFFFFFu, nullptr, s.c_str());
                    }
                    G += int(c.length);
                }
            }
            // Only the base joins the buffer, so braces and ruby count neither for the column nor
            // for later positions.
            for (size_t at = 0; at < base.size();) {
                const Character c = ReadChar(base.c_str() + at);
                buffer.Append(c.bytes, c.length);
                bytes += c.length;
                at += c.length;
            }
            laid_out = true;
            *counter += int(n);
            p += n;
            continue;
        }
        if (b == '#' && p[1] >= '0' && p[1] <= '9') {
            const std::string word = later().GlobalWord(p[1] - '0');
            // A word that does not fit moves to the next line whole. At the start of a line it is
            // laid out regardless, and no column is tested inside it.
            if (!word.empty() && laid_out &&
                (word.size() + buffer.length >= size_t(2 * C - 2) || !within_edge(word.data(), word.size())))
                break;
            bool cut = false;
            for (size_t at = 0; at < word.size();) {
                const Character c = ReadChar(word.c_str() + at);
                if (c.replaced) ok = false;
                if (!lay_out(c)) {
                    cut = true;
                    break;
                }
                at += c.length;
            }
            // The counter still passes the "#" and its digit, so the rest of a cut word is not
            // shown on the next line.
            if (cut) log_printf("message text: a global word was cut at the end of the line buffer");
            *counter += 2;
            p += 2;
            continue;
        }
        const Character c = ReadChar(p);
        // The line-head rule.
        if (bytes >= size_t(2 * C - 2) && laid_out) {
            // In the last column only a line-head forbidden character is accepted, and only when
            // the one after it is not forbidden too; of two in a row, both go to the next line.
            const Character next = ReadChar(p + c.length);
            if (!(InList(kLineHeadForbidden, c) && !InList(kLineHeadForbidden, next))) break;
        }
        // A character that would show past the target's edge starts the next line.
        if (laid_out && !within_edge(c.bytes, c.length)) break;
        if (c.replaced) ok = false;
        if (!lay_out(c)) break;  // the line buffer is full: the rest goes to the next line
        *counter += int(c.length);
        p += c.length;
    }
    // The direct path draws the whole buffer in one call with its tags still inside, for the font
    // to read.
    if (!typing && callback) callback(x, y, font, colour, colour_carry, buffer.data);
    return ok;
}

bool LayoutMessageLine(const char* name, const char* text, int* counter, uint32_t* colour_carry, bool* page_start,
                       bool name_mode, D3DFont* font, bool first_of_message) {
    MessageWindowRecord& record = current_window();
    MessageWindow& w = message_window();
    const int index = scenario_state().currentWindow == 1 ? 1 : 0;
    std::vector<int>& heights = page_lines().heights[index];
    const MessageMetrics m = message_metrics();
    const int L = m.L, P = m.P;
    // The layout points come from the frame (as when drawing).
    if (w.textPoint.y == 0) LoadMessageFrame();
    if (record.line_count < 0) record.line_count = 0;
    // The caller asks for a new page; the answer written back is true only if the window had no
    // lines yet.
    if (*page_start) *page_start = record.line_count == 0;
    if (*page_start) {
        ClearMessageTexture(w);
        auto_wait() = read_option("MsgAutoInterval", 1000);
        // Characters of the former page still waiting would otherwise be drawn into the cleared
        // texture.
        ClearTextQueue();
        heights.clear();
    }
    if (!font) {
        EnsureWindowFont();
        font = w.font;
    }
    const int T = std::min(w.namePoint.y, w.textPoint.y);
    char buffer[kLineBufferSize] = {};
    bool ok = true;
    if (name_mode) {
        // The name plate.
        if (name && *name) {
            const NameRecord& r = FindName(name);
            const std::string plate = NamePlateText(r, name);
            int x = w.namePoint.x + L * r.offset;
            // Half the plate's width: two bytes make one cell of L, so 6 bytes at L = 24 are 72
            // pixels wide and move x left by 36.
            if (w.centreName) x -= int(plate.size()) * L / 4;
            const int y = w.namePoint.y - T;
            int plate_counter = 0;
            uint32_t plate_carry = 0;
            // The plate is never typed and knows no line breaks, and its own carry keeps a colour
            // tag in a name out of the message.
            ok = LayoutLine(x, y, plate.c_str(), &plate_counter, buffer, r.colour, &plate_carry, false,
                            &DrawMessageText, font, false);
        }
    } else {
        // Origin.
        int x = 0, y = 0;
        const TextQueue& q = text_queue();
        // Where the text texture's columns show on the screen: the planes
        // stand at the screen's left, or at the draw point.
        int plane_x = m.left;
        if (q.drawPointX == kNoDrawPoint || q.drawPointY == kNoDrawPoint) {
            // Starts one cell left of the text point, because the indent, or an opener in its
            // place, fills that cell.
            x = w.textPoint.x - L;
            y = L / 2 + w.textPoint.y - T;
            if (w.facePlane && w.faceRight) x -= 2 * L;
        } else {
            // Leaves room for the offsets and for ruby over the first row. DrawMessageWindows
            // places the planes the same amount up and left, so the text lands on the draw point.
            x = int(1.25 * m.S);
            y = x + 4 * L / 9;
            plane_x = int(q.drawPointX * m.S + m.left) - x;
        }
        // Whatever column a script set, no line runs past the screen's right
        // edge, shadow included (the shadow plane lies two pixels right).
        const int right_edge = m.right - plane_x - kShadowOffset;
        const int line = record.line_count;
        for (int i = 0; i < line && i < int(heights.size()); ++i) y += heights[size_t(i)];
        if (int(heights.size()) <= line) heights.resize(size_t(line) + 1, P);
        // The font's height plus the usual gap: with L = 24 and P = 36, a font of 24 makes a row
        // of 36 and one of 48 a row of 60.
        heights[size_t(line)] = D3DFont_NominalHeight(font, L) + P - L;
        uint32_t colour = w.textColor;
        if (read_option("MsgAlreadyColor", 0) && later().MessageReadBefore()) colour = kReadColour;
        const char* rest = text ? text + *counter : "";
        // Nothing left, for instance after a final line break: the counter passes the terminator
        // and no row is used.
        if (!*rest) {
            *counter += 1;
            return true;
        }
        x += LineIndent(rest, first_of_message, font, buffer);
        const bool typing = !later().ComputeSkipActive() && !later().WheelAdvanceHolds();
        ok = LayoutLine(x, y, text, counter, buffer, colour, colour_carry, true, &DrawMessageText, font, typing,
                        right_edge);
        record.line_count += 1;
    }
    // The auto wait.
    if (!later().MessageHasVoice() && read_option("MsgAutoNoVoiceToSkip", 0))
        auto_wait() = 1;
    else
        auto_wait() += uint32_t(std::strlen(buffer)) * read_option("MsgAutoUnit", 60) / 2;
    return ok;
}

bool NextMessageRowFits(D3DFont* font) {
    const MessageWindowRecord& record = current_window();
    if (record.line_count <= 0) return true;  // a page's first row is always laid out
    const TextQueue& q = text_queue();
    if (q.drawPointX != kNoDrawPoint && q.drawPointY != kNoDrawPoint) return true;
    MessageWindow& w = message_window();
    if (!font) {
        EnsureWindowFont();
        font = w.font;
    }
    const MessageMetrics m = message_metrics();
    const int T = std::min(w.namePoint.y, w.textPoint.y);
    const std::vector<int>& heights = page_lines().heights[scenario_state().currentWindow == 1 ? 1 : 0];
    // Has to stay the same as the origin in LayoutMessageLine, or the answer is about a different
    // row from the one laid out next.
    int y = m.L / 2 + w.textPoint.y - T;
    for (int i = 0; i < record.line_count && i < int(heights.size()); ++i) y += heights[size_t(i)];
    // The row has to end inside its texture half. With 160 rows, a start at 12 and row heights of
    // 36, the fourth row ends at 156 and fits, while a fifth would end at 192.
    return y + D3DFont_NominalHeight(font, m.L) + m.P - m.L <= m.H - T;
}

int LineIndent(const char* rest, bool first_chunk, D3DFont* font, char* buffer) {
    const Character first = ReadChar(rest);
    const bool fullwidth_space = first.length == 2 && !first.replaced && rest[0] == kFullWidthSpace[0] &&
                                 rest[1] == kFullWidthSpace[1];
    // The full-width space is in the opener list, so without the first test a message that begins
    // with one would lose its indent.
    if ((first_chunk && fullwidth_space) || !InList(kOpeners, first)) {
        // Three bytes copy the terminator as well, which LineBuffer needs to find the length.
        std::memcpy(buffer, kFullWidthSpace, 3);
        return 0;
    }
    // Moves a narrow opener right so that it ends where the indent would: with a space of 24
    // pixels and an opener of 10, by 14.
    if (Proportional(font))
        return MeasureText(font, kFullWidthSpace, kFullWidthSpace + 2) -
               MeasureText(font, first.bytes, first.bytes + first.length);
    return 0;
}

void ApplyAutoWaitMinimum(bool page_had_no_lines) {
    const uint32_t interval = read_option("MsgAutoInterval", 1000);
    const uint32_t start = page_had_no_lines ? interval : auto_wait();
    // On a page that had no lines, the part above the interval is raised to at least the interval
    // or 200, whichever is larger. With 1000, a wait of 1060 becomes 2000, 2400 stays, and the 1
    // set for unvoiced text is not touched.
    if (auto_wait() > start) auto_wait() = start + std::max(auto_wait() - start, std::max<uint32_t>(200, interval));
}

}  // namespace scenario
