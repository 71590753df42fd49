/*
 * Plays a staff roll from a file of fixed-size records, which loading turns into text lines and
 * pictures with a start and an end time each. BeginStaffroll puts a process on the process list
 * and then loads the roll. From there the process's Update adds extra time to the roll and counts
 * the closing fade, while its Draw paints the background, lets the roll move entries from its
 * pending to its active queues, and notes whether the roll is over. Both sides meet in
 * staff_roll_state(): the finished flag set by Draw is what lets the next Update begin the fade.
 * The old process must be released before a new roll is stored, because its destructor empties the
 * shared list of rolls.
 */
#include "menus/staff_roll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "contracts/scenario.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/d3d_transforms.h"
#include "media/sound/music.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "menus/title_items.h"
#include "menus/title_screen.h"
#include "platform/win32/window.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace menus {

namespace {

// Stands for "no time set", both for a roll's end time and for the closing timer. It is tested
// with ==, so it has to be assigned as it is and not come out of a calculation.
constexpr double kNever = std::numeric_limits<double>::max();
// The largest staff-roll file read.
constexpr win::DWORD kStaffFileCap = win::DWORD(kStaffRecordSize * kStaffMaxRecords);

// Character heights (times the window scale) and style flags of the five fonts.
constexpr double kStaffFontHeights[5] = {60, 48, 28, 20, 16};
// Both tables are indexed by record type minus 10: type 12 takes entry 2, height 28, which at a
// window scale of 1.5 asks for a font height of 42.
constexpr uint32_t kStaffFontFlags[5] = {256, 256, 256, 128, 128};

// One record decoded from the file. The text is a copy, so a record does not depend on the file
// buffer.
struct StaffRecord {
    int32_t type = 0;
    int32_t value = 0;
    char align = 0;
    std::string text;
};

// Puts the number together byte by byte, lowest first, because records of 265 bytes leave most
// numbers at unaligned addresses. Bytes 10 27 00 00 (hex) give 10000, and four FF bytes give -1.
int32_t StaffInt32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Expects a whole record at `p`; Load makes sure of that by refusing a file whose size is not a
// multiple of the record size.
StaffRecord StaffRecordAt(const unsigned char* p) {
    StaffRecord r;
    r.type = StaffInt32(p);
    r.value = StaffInt32(p + 4);
    r.align = char(p[8]);
    const char* text = reinterpret_cast<const char*>(p + 9);
    // The length is bounded by the 256 text bytes, so a text that fills its field without a
    // closing zero does not run on into the next record.
    r.text.assign(text, strnlen(text, kStaffRecordSize - 9));
    return r;
}

// A scale of 0 or less counts as 1, so that font heights, gaps and picture widths do not collapse
// to nothing.
double StaffScale() {
    const double s = shell::shell_state().view_scale;
    return s > 0 ? s : 1.0;
}

// With a device this is the back buffer's height. Otherwise top plus bottom gives the whole height
// when the bars above and below the view are equal: a view from 60 to 660 gives 720.
int StaffDisplayHeight() {
    D3DApplication* app = D3DApplication::Get();
    if (app && app->device) return int(app->params.BackBufferHeight);
    const win::RECT& v = shell::shell_state().view_rect;
    return int(v.bottom + v.top);
}

// The problem lines of one roll's load: the first kStaffMaxLogLines are
// logged, and one line at the end counts the rest.
class StaffLoadLog {
public:
    StaffLoadLog() = default;
    StaffLoadLog(const StaffLoadLog&) = delete;
    StaffLoadLog& operator=(const StaffLoadLog&) = delete;
    // Runs on each way out of Load once the log exists, since the total is known only then. With
    // 40 problems, 32 were logged and this line reports the other 8.
    ~StaffLoadLog() {
        if (lines_ > kStaffMaxLogLines)
            log_printf("SSRData: %d more problems of this staff roll were not logged", lines_ - kStaffMaxLogLines);
    }
    // True when the next problem line is to be logged.
    bool Take() { return lines_++ < kStaffMaxLogLines; }

private:
    // Counts the problems that were not logged too; the destructor needs the full number.
    int lines_ = 0;
};

// The pictures of one roll's load, each looked for once by name: the path
// of "bmp\<name>" (what a type-26 record is matched by) and its texture,
// null (logged once) when it cannot be loaded. At most kStaffMaxPictures
// names are looked for and at most kStaffMaxMissingPictures loads may fail:
// past either, a new name is not looked for and its pictures are left out.
// The load's own references are released with it.
class StaffPictures {
public:
    // Keeps a reference to the log, so the log must be declared before the pictures and thereby
    // outlive them.
    explicit StaffPictures(StaffLoadLog& log) : log_(log) {}
    StaffPictures(const StaffPictures&) = delete;
    StaffPictures& operator=(const StaffPictures&) = delete;
    // Gives back only the references taken by loading. Pictures placed in a roll hold a reference
    // of their own from Texture and stay valid.
    ~StaffPictures() {
        for (auto& [name, entry] : entries_)
            if (entry.texture) entry.texture->Release();
    }
    // The picture's path (empty for a refused name, or one past the limits).
    const std::string& Path(const std::string& name) {
        // Asks for the path without loading, so a type-26 record for a new name cannot count as a
        // failed load.
        const Entry* e = Find(name, false);
        return e ? e->path : none_.path;
    }
    // A new reference to the picture's texture, or null.
    D3DTexture* Texture(const std::string& name, std::string* path_out) {
        // The caller owns the reference it gets and must release it; for a roll,
        // ReleaseStaffPictures does so.
        const Entry* e = Find(name, true);
        if (!e || !e->texture) return nullptr;
        e->texture->AddRef();
        *path_out = e->path;
        return e->texture;
    }

private:
    struct Entry {
        std::string path;
        D3DTexture* texture = nullptr;
        bool loaded = false;  // the texture was asked for
    };
    // The entry of `name`; null past the limits (said once).
    Entry* Find(const std::string& name, bool load) {
        auto it = entries_.find(name);
        if (it == entries_.end()) {
            // The limits stop new names only: a name already in the map is still answered after
            // they are reached. A name that failed to load stays in the map and counts towards
            // both limits.
            if (entries_.size() >= kStaffMaxPictures || missing_ >= kStaffMaxMissingPictures) {
                if (!limit_said_ && log_.Take())
                    log_printf("SSRData picture limit(%s): a roll looks for at most %zu pictures, of which at most "
                               "%zu may fail to load; this and every later new picture are left out",
                               name.c_str(), kStaffMaxPictures, kStaffMaxMissingPictures);
                limit_said_ = true;
                return nullptr;
            }
            it = entries_.try_emplace(name).first;
            it->second.path = LocateMenuPicture(name).str();
        }
        Entry& e = it->second;
        if (load && !e.loaded) {
            // Set before the attempt, so a picture that fails is neither tried again nor logged
            // again, however many records name it.
            e.loaded = true;
            const resource_path_t path = resource_path_t::program_built(e.path);
            // An empty path counts as a failed load without the loader being called.
            if (e.path.empty() || FAILED(D3D_CreateTextureFromFile(path, &e.texture, 0, 0, D3DFMT_UNKNOWN,
                                                                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0))) {
                // Null marks the failure for Texture and keeps the destructor from releasing
                // anything for this entry.
                e.texture = nullptr;
                ++missing_;
                if (log_.Take()) log_printf("staffroll visual load error(%s)", name.c_str());
            }
        }
        return &e;
    }
    StaffLoadLog& log_;
    // Entries of a std::map keep their address while others are added, so the pointers from Find
    // and the string references from Path stay valid during the load.
    std::map<std::string, Entry> entries_;
    size_t missing_ = 0;
    bool limit_said_ = false;
    const Entry none_{};
};

// Releases one reference per entry and then empties the queue, so that no entry can be released a
// second time.
void ReleaseStaffPictures(std::deque<CStaffRoll::picture_t>& pictures) {
    for (CStaffRoll::picture_t& p : pictures)
        if (p.texture) p.texture->Release();
    pictures.clear();
}

// Scroll position: from the display's height (just below it) at the start
// up to minus the height at the end.
double StaffScrollY(double start, double end, double now, int display_height) {
    const double span = end - start;
    // The share of the way still to go, 1 at the start and 0 at the end. With a height of 600, a
    // start of 0 and an end of 1200, time 300 gives 0.75 and so y = 0.75 * 1200 - 600 = 300. An
    // entry without duration counts as arrived, above the screen.
    const double p = span != 0 ? (end - now) / span : 0.0;
    return p * 2 * display_height - display_height;
}

// The top bit of the result tells that the key is down now. The state is polled, so it does not
// depend on the window messages the process gets.
bool StaffKeyDown(win::UINT vk) { return (win::GetAsyncKeyState(int(vk)) & 0x8000) != 0; }
bool StaffSkipPressed() { return StaffKeyDown(win::VK_ESCAPE) || StaffKeyDown(win::VK_RBUTTON); }

// The colour carries an alpha byte: the process fills with it opaque first and partly transparent
// for the closing fade. An empty view rectangle is replaced by null instead of being passed on.
void FillStaffBackground(D3DCOLOR colour) {
    const win::RECT v = shell::shell_state().view_rect;
    if (v.right > v.left && v.bottom > v.top) {
        D3D_ColorFill(&v, colour);
    } else {
        D3D_ColorFill(static_cast<const win::RECT*>(nullptr), colour);
    }
}

void ResetStaffRollState() {
    SStaffRollState& s = staff_roll_state();
    if (CStaffProcess* p = s.process) p->Release();  // its destructor clears the rolls
    s = SStaffRollState{};
}
const foundation::StateReset kStaffRollReset("menus.staff_roll", foundation::kSubsystemLayer, ResetStaffRollState);

}  // namespace

// Below 30 records the count decides, from there on the fixed limit: 5 records allow 300000 ms, 30
// or more allow 1800000 ms.
double StaffLongestTime(size_t records) {
    return std::min(kStaffMaxMsPerRecord * double(records), kStaffMaxRollMs);
}

SStaffRollState& staff_roll_state() {
    static SStaffRollState s{nullptr, {}, false, false, kNever, false};
    return s;
}

// ---- the roll

CStaffRoll::CStaffRoll(staff_clock_t clock) : end_time(kNever), clock_(std::move(clock)) {
    const double s = StaffScale();
    for (int k = 0; k < 5; ++k) {
        // Starts from a copy of the default preset; only the height and the flags differ between
        // the five fonts.
        D3DFontDesc d = default_font_preset();
        d.logfont.lfHeight = int32_t(s * kStaffFontHeights[k]);
        d.flags = kStaffFontFlags[k];
        // A height that truncates to 0 asks for no font. A null font is allowed throughout: its
        // lines have height 0 and are not drawn.
        fonts[k] = d.logfont.lfHeight > 0 ? D3D_CreateFontOrNull(d) : nullptr;
        line_heights[k] = fonts[k] && fonts[k]->shared ? double(fonts[k]->shared->line_height()) : 0.0;
    }
    // Now() counts from this reading, so the roll begins at time 0 even when the music is already
    // under way. An empty clock reads as 0 here and there.
    base_music_time = clock_ ? clock_() : 0;
}

// A picture's reference lies in exactly one of the two queues, since Draw moves entries from one
// to the other, so both are released here.
CStaffRoll::~CStaffRoll() {
    for (D3DFont*& f : fonts) {
        if (f) f->Release();
        f = nullptr;
    }
    ReleaseStaffPictures(pending_pictures);
    ReleaseStaffPictures(active_pictures);
}

double CStaffRoll::Now() const {
    const win::DWORD music = clock_ ? clock_() : 0;
    // The subtraction is unsigned and 32 bits wide, so it stays right when the clock wraps: a base
    // of 4294967000 and a reading of 704 give 1000 ms.
    const double now = double(music - base_music_time) + extra_time;
    // Holding the time at the end makes Finished() stay true afterwards. Until Load has set an end
    // time, the limit has no effect.
    return std::min(now, end_time);
}

// Works in two passes: the first adds up the content's height F, the second turns each entry's
// height offset o into a time by the share o / F. After a failure the queues may be partly filled,
// so the roll is to be thrown away, as BeginStaffroll does.
bool CStaffRoll::Load(const char* name) {
    resource_path_t path = resource_path_t::from_key(10, name ? name : "");
    owned_file_buffer_t data;
    // One byte past the most a roll may hold shows a file that holds more.
    if (!path.empty()) data = load_file_owned(path, kStaffFileCap + 1);
    // A missing file and a refused name both come out as size 0 and end in the size error below.
    const unsigned long size = data ? data.size() : 0;
    if (size > kStaffFileCap) {
        log_printf("SSRData load error(more than %zu records: a roll holds at most %zu)", kStaffMaxRecords,
                   kStaffMaxRecords);
        return false;
    }
    if (size == 0 || size % kStaffRecordSize != 0) {
        log_printf("SSRData load error(size:%lu %lu)", size, static_cast<unsigned long>(kStaffRecordSize));
        return false;
    }
    std::vector<StaffRecord> records;
    const auto* bytes = static_cast<const unsigned char*>(data.data());
    for (size_t at = 0; at < size; at += kStaffRecordSize) records.push_back(StaffRecordAt(bytes + at));

    const double s = StaffScale();
    const int H = StaffDisplayHeight();
    const win::RECT& view = shell::shell_state().view_rect;
    const int L = view.left, R = view.right;
    const int m = int(s * 10);

    // The content's total height, up to the first end record.
    double F = 0;
    bool has_end = false;
    // These sums must use the same terms in the same order as `o` in the second pass, because the
    // end record compares the two doubles for exact equality.
    for (const StaffRecord& r : records) {
        if (r.type >= 10 && r.type <= 14) F += line_heights[r.type - 10];
        if (r.type == 100 || r.type == 101) F += r.value * s;
        if (r.type == 101) {
            has_end = true;
            break;
        }
    }
    // Without an end record or a height the roll could not end, nor place anything.
    if (!has_end || !(F > 0) || !std::isfinite(F)) {
        log_printf("SSRData end error(height:%d end:%d)", int(F), int(has_end));
        return false;
    }

    // A start or a length past what the records can take up is held to it.
    StaffLoadLog log;
    const double longest = StaffLongestTime(records.size());
    auto held = [longest, &log](double ms, const char* what) {
        // Only the upper side is limited. A negative start passes unchanged, as the length record
        // needs it.
        if (ms <= longest) return ms;
        if (log.Take()) log_printf("SSRData time error(%s:%.0f ms, at most %.0f ms)", what, ms, longest);
        return longest;
    };
    StaffPictures pictures(log);
    // The index into pending_pictures stays right because loading only appends to that queue.
    std::map<std::string, size_t> first_standing;  // path -> its first standing picture among the pending ones
    // `o` is the height placed so far, `t` the start and `u` the length in ms. The records change
    // them in file order, so the start and length records must come before the entries they are to
    // time.
    double o = 0, t = 0, u = 0;
    // Lives outside the loop, so a line with an unknown align byte takes the position of the line
    // before it.
    int x = 0;
    for (const StaffRecord& r : records) {
        switch (r.type) {
            // The file gives a music time, while the roll counts from its own creation. If the
            // music stood at 5000 then, a start of 3000 becomes -2000.
            case 0: t = held(double(r.value) - double(base_music_time), "start"); break;
            case 1:
                u = held(r.value, "length");
                if (t < 0) {
                    // What has already gone by is taken off the length, so that the end stays
                    // where the music expects it: a start of -2000 and a length of 60000 become 0
                    // and 58000.
                    u += t;
                    t = 0;
                }
                break;
            case 10: case 11: case 12: case 13: case 14: {
                const int k = r.type - 10;
                line_t line;
                line.font = k;
                // The screen is crossed over twice its height, so each line moves at F / u pixels
                // per ms and neighbours keep their distance. With t 0, u 60000, F 6000, o 1500 and
                // a height of 600, the line runs from 15000 to 27000 ms.
                line.start = t + u * o / F;
                line.end = t + u * (o + 2.0 * H) / F;
                line.text = r.text;
                if (D3DFont* f = fonts[k]) {
                    int w = 0, h = 0;
                    f->MeasureString(r.text.c_str(), &w, &h);
                    switch (r.align) {
                        case 'C': x = (R - L - w) / 2 + L; break;
                        case 'L': x = L + m; break;
                        case 'R': x = R - w - m; break;
                        default:
                            if (log.Take()) log_printf("font pos err(%c)", r.align);
                            break;
                    }
                    line.x = x;
                } else {
                    line.x = 0;
                }
                pending_lines.push_back(std::move(line));
                o += line_heights[k];
                break;
            }
            case 20: case 21: case 22: case 23: case 24: case 25: {
                picture_t p;
                p.texture = pictures.Texture(r.text, &p.path);
                // A picture that cannot be had is left out without shifting anything: pictures do
                // not add to `o`, only lines and gaps do.
                if (!p.texture) break;
                const int w = int(p.texture->image_width * s);
                switch (r.type) {
                    case 20: case 23: p.x = (R - w - L) / 2 + L; break;
                    case 21: p.x = L + m; break;
                    case 22: p.x = R - w - m; break;
                    case 24: p.x = L; break;
                    case 25: p.x = R - w; break;
                }
                p.type = r.type;
                p.start = t + u * o / F;
                // Scrolling pictures travel like lines. A standing one keeps end 0 until a type-26
                // record sets it, and Draw drops entries whose end is reached, so it needs that
                // record to be seen.
                if (r.type <= 22) {
                    p.end = t + u * (o + 2.0 * H) / F;
                } else {
                    p.fade_in = r.value;
                    // A later standing picture with the same path does not replace the entry, so a
                    // type-26 record reaches the first one.
                    first_standing.try_emplace(p.path, pending_pictures.size());
                }
                // The copy takes over the texture reference; `p` itself releases nothing.
                pending_pictures.push_back(p);
                break;
            }
            case 26: {
                // The first standing picture of that path (one lookup, however many there are).
                const std::string& wanted = pictures.Path(r.text);
                const auto first = wanted.empty() ? first_standing.end() : first_standing.find(wanted);
                if (first != first_standing.end()) {
                    picture_t& p = pending_pictures[first->second];
                    p.end = t + u * o / F;
                    p.fade_out = r.value;
                }
                break;
            }
            case 100: o += r.value * s; break;
            case 101:
                o += r.value * s;
                // Both sums were built alike, so at the first end record they agree and the end
                // comes out as t + u.
                if (o == F) {
                    end_time = t + u * o / F;
                } else {
                    if (log.Take()) log_printf("font time error(%d - %d)", int(o), int(F));
                }
                break;
            default:
                if (log.Take()) log_printf("EndingData Error!");
                break;
        }
    }
    if (end_time == kNever) return false;  // the end record did not close the content
    // Draw looks only at the front of the queue, so starts must ascend; a further start or length
    // record can break the file's order. The stable sort keeps file order for equal starts.
    std::stable_sort(pending_lines.begin(), pending_lines.end(),
                     [](const line_t& a, const line_t& b) { return a.start < b.start; });
    return true;
}

bool CStaffRoll::Draw(bool dark) {
    const double now = Now();
    const double s = StaffScale();
    const int H = StaffDisplayHeight();
    const int T = shell::shell_state().view_rect.top;

    // Moving an entry hands its texture reference on with it, so no count changes.
    while (!pending_pictures.empty() && pending_pictures.front().start <= now) {
        active_pictures.push_back(pending_pictures.front());
        pending_pictures.pop_front();
    }
    // Pictures whose time is over let go of their textures.
    for (auto it = active_pictures.begin(); it != active_pictures.end();) {
        if (it->end <= now) {
            if (it->texture) it->texture->Release();
            it = active_pictures.erase(it);
        } else {
            ++it;
        }
    }
    for (const picture_t& p : active_pictures) {
        const float w = float(p.texture->image_width), h = float(p.texture->image_height);
        if (p.type <= 22) {
            const float y = float(StaffScrollY(p.start, p.end, now, H));
            const D3DRectF dest{float(p.x), y, float(p.x + w * s), float(y + h * s)};
            const D3DRectF source{0, 0, w, h};
            D3DTexture::DrawRect(p.texture, dest, &source, 0xFFFFFFFFu);
        } else {
            double alpha = 255;
            // From start 1000 with a fade-in of 500, time 1200 gives 200 / 500 * 255 = 102. A fade
            // of 0 cannot divide by zero, because the test before it is then false: the entry has
            // started and has not ended.
            if (now - p.start < p.fade_in) alpha = (now - p.start) / p.fade_in * 255;
            else if (p.end - now < p.fade_out) alpha = (p.end - now) / p.fade_out * 255;
            const uint32_t a = uint32_t(std::clamp(alpha, 0.0, 255.0));
            const D3DRectF dest{float(p.x + 1), float(T + 1), float(p.x + w * s - 1), float(T + h * s - 1)};
            const D3DRectF source{1, 1, w - 1, h - 1};
            D3DTexture::DrawRect(p.texture, dest, &source, a << 24 | 0x00FFFFFFu);
        }
    }

    // Ended lines are taken from the front only, which relies on lines ending in the order they
    // start, as they do under one common length.
    while (!pending_lines.empty() && pending_lines.front().start <= now) {
        active_lines.push_back(std::move(pending_lines.front()));
        pending_lines.pop_front();
    }
    while (!active_lines.empty() && active_lines.front().end <= now) active_lines.pop_front();
    const uint32_t text_colour = dark ? 0xFFFFFFFFu : 0xFF000000u;
    for (const line_t& line : active_lines) {
        D3DFont* f = fonts[line.font];
        if (!f) continue;
        const double y = StaffScrollY(line.start, line.end, now, H);
        // Skips lines that have left the top. The tallest font asks for 60 scaled pixels, so
        // nothing of a line is visible 100 above the edge.
        if (y < -100 * s) continue;
        // The grey copy, one pixel to the right and down, is drawn first so that the text lies
        // over its shadow.
        f->color = 0xFF808080u;
        f->DrawString(line.x + 1, int(y) + 1, line.text.c_str(), nullptr);
        f->color = text_colour;
        f->DrawString(line.x, int(y), line.text.c_str(), nullptr);
    }
    return Finished();
}

// ---- the process

CStaffProcess::CStaffProcess() : CProcess(kStaffRollProcessName) {}

// Drops the rolls and with them their fonts and textures. The process pointer is cleared only if
// it still names this object, so that a successor's pointer is kept.
CStaffProcess::~CStaffProcess() {
    SStaffRollState& s = staff_roll_state();
    s.rolls.clear();
    s.finished = false;
    s.end_timer = kNever;
    if (s.process == this) s.process = nullptr;
}

win::BOOL CStaffProcess::WndProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return TRUE; }

bool CStaffProcess::Update(double seconds) {
    SStaffRollState& s = staff_roll_state();
    const bool fast = s.skip_allowed && StaffKeyDown(win::VK_CONTROL);
    // Extra time is in ms: a frame of 0.02 s adds 200 ms with Control held and 0.02 ms without, on
    // top of the clock.
    for (auto& roll : s.rolls) roll->extra_time += seconds * (fast ? 10000.0 : 1.0);
    const bool skip = s.skip_allowed && StaffSkipPressed();
    // Until now the roll was playing. A skip or the finished flag from the last Draw starts the
    // fade, which already counts this frame's time.
    if (s.end_timer == kNever) {
        if (!skip && !s.finished) return true;
        s.end_timer = 0;
    }
    s.end_timer += seconds * (fast ? 10.0 : 1.0);
    if (s.end_timer >= kStaffFadeSeconds) {
        // Must come before the process goes, while its picture is still the one on the screen.
        contracts::scenario().CaptureLayer(nullptr, nullptr, 0, 1.0f);
        s.process = nullptr;
        Release();  // leaves the process list; the script below runs on
        return true;
    }
    return true;
}

bool CStaffProcess::Draw() {
    SStaffRollState& s = staff_roll_state();
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (d) {
        SetTitleDrawState(d, StaffScale() == 1.0);
        D3DVIEWPORT9 saved{};
        d->GetViewport(&saved);
        D3DApplication* app = D3DApplication::Get();
        if (app && app->device) {
            // Clear reaches only as far as the viewport, so the viewport is widened to the whole
            // back buffer to blacken the area outside the view too, and put back afterwards.
            D3DVIEWPORT9 whole{0, 0, app->params.BackBufferWidth, app->params.BackBufferHeight, 0.0f, 1.0f};
            d->SetViewport(&whole);
        }
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->SetViewport(&saved);
    }
    const D3DCOLOR background = s.dark ? 0xFF000000u : 0xFFFFFFFFu;
    FillStaffBackground(background);

    bool finished = true;
    // Draw stands first in the condition, or a roll after an unfinished one would not be drawn.
    // Without rolls the result stays true, which is how a failed load goes straight to the closing
    // fade.
    for (auto& roll : s.rolls) finished = roll->Draw(s.dark) && finished;
    s.finished = finished;

    if (s.end_timer != kNever) {
        // 0.25 is one part in kStaffFadeSeconds and must change with it: after 2 s the alpha is
        // 127, after 4 s 255.
        const int alpha = std::clamp(int(s.end_timer * 255 * 0.25), 0, 255);
        FillStaffBackground((background & 0x00FFFFFFu) | uint32_t(alpha) << 24);
    }
    // Comes after the flag was set from the rolls, which would otherwise overwrite it; a key press
    // seen only during drawing thus still starts the fade.
    if (s.skip_allowed && StaffSkipPressed()) s.finished = true;
    return true;
}

// ---- starting it

bool BeginStaffroll(const char* name, bool dark, staff_clock_t clock) {
    SStaffRollState& s = staff_roll_state();
    // Must come before the new process is stored and the state is set, because the old one's
    // destructor clears the rolls, the flag and the timer.
    if (s.process) s.process->Release();  // a roll still running gives way to the new one
    s.process = new CStaffProcess;  // joins the process list at the top
    s.dark = dark;
    s.finished = false;
    s.rolls.clear();
    s.end_timer = kNever;
    s.skip_allowed = shell::read_and_mark_staff_skip() != 0;

    auto roll = std::make_unique<CStaffRoll>(std::move(clock));
    // The process already runs at this point and stays after a failure, without a roll. The roll
    // joins the shared list only when it loaded whole.
    if (!roll->Load(name)) {
        log_printf("staffroll begin error(new CStaffRoll)");
        return false;
    }
    s.rolls.push_back(std::move(roll));
    return true;
}

bool ScriptBeginStaffroll(const char* name, bool dark) {
    // The roll follows the music that plays. Without music the play time
    // stands at 0 and the roll would stand with it: it then follows the
    // game's clock from its start.
    if (Music_GetStatus().playing) return BeginStaffroll(name, dark, [] { return Music_GetPlayTime(); });
    const win::DWORD started = get_time_milliseconds();
    // Counts from 0 at the start, so the file's start time is then measured from this call; the
    // cast keeps the difference in 32 bits across a wrap of the clock.
    return BeginStaffroll(name, dark, [started] { return win::DWORD(get_time_milliseconds() - started); });
}

}  // namespace menus
