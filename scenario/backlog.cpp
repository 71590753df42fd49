/*
 * Builds the backlog page by page: the recording calls fill in one current page, and a commit
 * appends it, cut to row size, to the stored pages or drops it, then starts an empty one. Both the
 * store and a font cache are function-local statics. While an open view is active, the recording
 * calls return at once, so what it shows stays put. The font functions share the cache, which owns
 * one reference to each font in it.
 */
#include "scenario/backlog.h"

#include <algorithm>

#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/text/d3d_font.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"

namespace scenario {

namespace {

// Backlog recording off (set by scripts, and during the silent replay of a load).
constexpr int kRecordOffFlag = 6;

Backlog*& store_pointer() {
    static Backlog* store = nullptr;
    return store;
}

// Reads the pointer directly instead of through GetBacklog, so that asking does not create a
// store. A view that is closing has active false and no longer blocks recording.
bool ViewActive() {
    const Backlog* b = store_pointer();
    return b && b->view && b->view->active;
}

struct CachedFont {
    D3DFont* font = nullptr;
    D3DFontDesc description{};
    double used = 0;
};
std::vector<CachedFont>& font_cache() {
    static std::vector<CachedFont> cache;
    return cache;
}

// A description with height 0 stands for the window font's height.
D3DFontDesc Normalised(const D3DFontDesc& description) {
    D3DFontDesc d = description;
    // Cached descriptions hold the filled-in height, so a lookup must pass through here too, or a
    // height of 0 would never match its entry.
    if (d.logfont.lfHeight == 0) d.logfont.lfHeight = message_window().fontMadeFrom.logfont.lfHeight;
    return d;
}

// The current window's font description. A window that no font command has
// set yet has none: its pages take the font the window draws with.
D3DFontDesc WindowFontDescription() {
    const MessageWindow& w = message_window();
    const D3DFontDesc& d = w.fontDesc;
    // Either a face name or a height is enough. With a face alone, the height stays 0 and
    // Normalised fills it in when the font is looked up.
    if (d.logfont.lfFaceName[0] || d.logfont.lfHeight != 0) return d;
    return w.font ? w.fontMadeFrom : MessageFontDescription();
}

void reset_store() {
    ClearFontCache();
    if (Backlog* b = store_pointer()) {
        if (b->view) ReleaseBacklogViewResources(*b->view);
        delete b;
        store_pointer() = nullptr;
    }
}
const foundation::StateReset kBacklogReset("scenario.backlog", foundation::kSubsystemLayer, reset_store);

}  // namespace

BacklogView::~BacklogView() { ReleaseBacklogViewResources(*this); }

bool BacklogRecordingOn() {
    const ScenarioState& s = scenario_state();
    return !s.systemFlags[kRecordOffFlag] && !s.backlogRecordOff;
}

Backlog& GetBacklog() {
    Backlog*& b = store_pointer();
    if (!b) b = new Backlog;
    return *b;
}

bool BacklogLineVisible(const std::string& line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.c_str());
    while (*p) {
        // Tested as a pair, since the second byte alone is '@', a visible character. The bytes 81
        // 40 20 0A are skipped as 2, 1 and 1, and the line counts as blank; a lone 81 at the end
        // counts as visible.
        if (p[0] == 0x81 && p[1] == 0x40) {  // full-width space
            p += 2;
            continue;
        }
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
        ++p;
    }
    return false;
}

void AddBacklogLine(const char* text) {
    if (ViewActive()) return;
    GetBacklog().current.lines.emplace_back(text ? text : "");
}

void SetBacklogName(const char* name) {
    if (ViewActive()) return;
    GetBacklog().current.name = name ? name : "";
}

void SetBacklogFace(const char* name) {
    if (ViewActive()) return;
    GetBacklog().current.face = name ? name : "";
}

void SetBacklogFont(const D3DFontDesc* description) {
    if (ViewActive()) return;
    GetBacklog().current.fontDesc = description ? *description : WindowFontDescription();
}

void AddBacklogVoice(const char* name) {
    if (ViewActive() || !name) return;
    GetBacklog().current.voices.emplace_back(name);
}

void CommitBacklogPage() {
    if (ViewActive()) return;
    Backlog& b = GetBacklog();
    // A page shown while recording is off is dropped, so that its lines do
    // not run into the next recorded page.
    if (BacklogRecordingOn()) {
        // A voice alone keeps a page, even when all its lines are blank.
        bool keep = !b.current.voices.empty();
        for (const std::string& line : b.current.lines) keep = keep || BacklogLineVisible(line);
        if (keep)
            for (BacklogPage& piece : SplitBacklogPage(std::move(b.current)))
                b.pages.push_back(std::make_unique<BacklogPage>(std::move(piece)));
    }
    // Needed on both paths: after a split the page has been moved from, and otherwise its content
    // has to go.
    b.current = BacklogPage{};
}

void AddBacklogPage(const char* line, const char* name, bool keepName, const char* voice, bool keepVoice,
                    const char* face, bool keepFace) {
    if (ViewActive()) return;
    Backlog& b = GetBacklog();
    // Moved out first because CommitBacklogPage works on current and empties it; the last line
    // puts the page back.
    BacklogPage saved = std::move(b.current);
    BacklogPage page;
    // The kept name wins only if there is one: with keepName set and an empty saved name, the
    // argument is used. The face follows the same rule.
    page.name = keepName && !saved.name.empty() ? saved.name : (name ? name : "");
    page.face = keepFace && !saved.face.empty() ? saved.face : (face ? face : "");
    // Only the first of the saved voices is taken over, and then the voice argument is ignored.
    if (keepVoice && !saved.voices.empty()) page.voices.push_back(saved.voices.front());
    else if (voice && *voice) page.voices.emplace_back(voice);
    page.fontDesc = WindowFontDescription();
    page.lines.emplace_back(line ? line : "");
    b.current = std::move(page);
    CommitBacklogPage();
    b.current = std::move(saved);
}

void ResetBacklog() {
    Backlog& b = GetBacklog();
    // The view goes before the pages, because its rows are plain pointers to pages.
    b.view.reset();
    b.current = BacklogPage{};
    b.pages.clear();
    ClearFontCache();
}

// ---- fonts of the rows

D3DFont* FindCachedFont(const D3DFontDesc& description) {
    const D3DFontDesc d = Normalised(description);
    const MessageWindow& w = message_window();
    // The window's own font is returned without entering the cache, so trimming never releases it.
    if (w.font && SameFontDesc(d, w.fontMadeFrom)) return w.font;
    for (CachedFont& c : font_cache())
        if (SameFontDesc(d, c.description)) {
            // A hit renews the time by which TrimFontCache picks its victim.
            c.used = get_time_seconds();
            return c.font;
        }
    return nullptr;
}

D3DFont* BacklogFontFor(const D3DFontDesc& description) {
    if (D3DFont* font = FindCachedFont(description)) return font;
    const D3DFontDesc d = Normalised(description);
    D3DFont* font = D3D_CreateFontOrNull(d);
    // A failed creation is not remembered, so the next call tries again.
    if (font) font_cache().push_back({font, d, get_time_seconds()});
    return font;
}

void TrimFontCache(size_t n) {
    auto& cache = font_cache();
    while (cache.size() > n) {
        // With n = 2 and times 5, 1 and 9, the font used at 1 is released.
        auto oldest = std::min_element(cache.begin(), cache.end(),
                                       [](const CachedFont& a, const CachedFont& b) { return a.used < b.used; });
        if (oldest->font) oldest->font->Release();
        cache.erase(oldest);
    }
}

void ClearFontCache() { TrimFontCache(0); }

size_t FontCacheSize() { return font_cache().size(); }

// Relies on new fonts being appended: if the cache held 3 and one was added, n = 3 drops just that
// one, whatever the times of use.
void DropFontsAfter(size_t n) {
    auto& cache = font_cache();
    while (cache.size() > n) {
        if (cache.back().font) cache.back().font->Release();
        cache.pop_back();
    }
}

}  // namespace scenario
