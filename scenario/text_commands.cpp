/*
 * Carries out the script commands that show text, names, choices, links, save points and waits.
 * Text lines are only queued when a script gives them; a page end or a question flushes them,
 * which lays them out in the message window and copies them to the backlog and the save caption.
 * Rows that do not fit stay in the window's pageRest, with any choice window held back, until
 * ShowNextPartOfPage or DropRestOfPage deals with them. Waits do not block here: the commands
 * write wait fields into scenario_state() and return. In replay mode, questions and links take
 * their results in order from choiceHistory instead of from the player.
 */
#include "scenario/text_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "contracts/scenario.h"
#include "foundation/files/resource_path.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/d3d_texture.h"
#include "foundation/system/font_offsets.h"
#include "scenario/backlog.h"
#include "scenario/later_hooks.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_stack.h"
#include "scenario/script_variables.h"
#include "scenario/skip_auto.h"
#include "scenario/system_functions.h"
#include "shell/game_settings.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"
#include "sprite/sprite_object.h"
#include "ui/frame_window.h"

namespace scenario {

namespace {

constexpr uint32_t kMarkedItemColour = 0xFF0090FFu;
constexpr uint32_t kLoopingShownFlags = 25;
// Counted in bytes, not characters.
constexpr size_t kTitleMax = 63;

// Turns null into an empty string, so the commands can read the first character or build a
// std::string without a check.
const char* Text(const char* s) { return s ? s : ""; }

// State kept between commands. ScriptParam fills the window in `building` row by row until
// ScriptSelect takes it over. The menu position serves one window and then returns to the centre,
// while the colour stays for later windows.
struct ChoiceGlobals {
    CFrameWindow* building = nullptr;
    float menuX = 0.5f, menuY = 0.5f;
    uint32_t menuColour = 0xFFFFFFFFu;
    bool menuColourSet = false;
    // The menu position kept by each open choice window.
    std::vector<std::pair<CFrameWindow*, std::pair<float, float>>> anchors;
};
ChoiceGlobals& choice_globals() {
    static ChoiceGlobals g;
    return g;
}

// The fallback 0.5 means no shift from the centre in PlaceChoiceWindow.
std::pair<float, float> AnchorOf(CFrameWindow* window) {
    for (const auto& a : choice_globals().anchors)
        if (a.first == window) return a.second;
    return {0.5f, 0.5f};
}

// On destruction the window is forgotten here before the event is passed on, so neither the
// anchors nor `building` keep a pointer to a dead window.
int ChoiceCallback(CFrameWindow* window, int event, intptr_t argument, void*) {
    if (event == CFrameWindow::kEvDestroy) {
        auto& anchors = choice_globals().anchors;
        anchors.erase(std::remove_if(anchors.begin(), anchors.end(), [&](const auto& a) { return a.first == window; }),
                      anchors.end());
        if (choice_globals().building == window) choice_globals().building = nullptr;
    }
    return ChoiceWindowEvent(window, event, argument);
}

// The click-wait mark hidden and bit 1 of the wait state cleared.
void HideWaitMark() { SetIndicatorVisible(false); }

// System flag 9, "AdvEffectEnable" (read from the setting at start-up).
bool EffectsOff() { return !scenario_state().systemFlags[kEffectsFlag]; }

const char* RunningScriptName() {
    const char* name = GetScriptName(0);
    return name ? name : "";
}

// A pending line as the page keeps it: global words put in, the line added
// to the backlog page and to the save picture's caption.
std::string RecordLine(const std::string& raw) {
    ScenarioState& s = scenario_state();
    MessageWindow& w = message_window();
    SaveSnapshot& snap = save_snapshot();
    LaterParts& parts = later();
    // Expanded before anything else, so the backlog, the caption and the laid-out page get the
    // same words.
    const std::string line = ExpandGlobalWords(raw.c_str());
    // A name of "*" has already been drawn for this page and is not sent again; an empty name is
    // sent.
    if ((w.speakerName.empty() || w.speakerName[0] != '*') && parts.BacklogAcceptsPages())
        parts.BacklogSpeaker(w.speakerName.c_str());
    parts.BacklogLine(line.c_str());
    // In replay mode the caption restarts at each line, so it holds just the latest one.
    if (snap.restartCaption || s.replayMode) {
        snap.currentCaption.clear();
        snap.restartCaption = false;
    }
    if (!snap.currentCaption.empty()) snap.currentCaption += '\n';
    snap.currentCaption += line;
    parts.BacklogFont();
    return line;
}

// The speaker's name plate, once a page: laid out when a name is set that
// was not drawn yet (the name becomes "*").
void LayOutNamePlate(bool* page_start, bool* ok) {
    MessageWindow& w = message_window();
    if (w.speakerName.empty() || w.speakerName[0] == '*') return;
    int counter = 0;
    uint32_t carry = 0;
    *ok = LayoutMessageLine(w.speakerName.c_str(), nullptr, &counter, &carry, page_start, true, nullptr, true) && *ok;
    *page_start = false;
    // The real name must be saved before "*" replaces it: KeepRest copies pageName, so the next
    // part of a cut page can show the speaker again.
    w.pageName = w.speakerName;
    w.speakerName = "*";
}

// Lays a text out into the current window row by row from *counter. With
// `may_cut`, a row that would not fit the window ends the page's part:
// false, with *counter where the rest of the text begins.
bool LayOutRows(const std::string& line, int* counter, uint32_t* carry, bool first, bool may_cut, bool* page_start,
                bool* ok) {
    const int length = int(line.size());
    // An empty line still gets one layout call when it is new; without the second condition it
    // would be skipped.
    while (*counter < length || (first && length == 0)) {
        // Tested before the row is laid out, so *counter still points at the first byte that was
        // not placed.
        if (may_cut && !NextMessageRowFits()) return false;
        const int before = *counter;
        *ok = LayoutMessageLine(nullptr, line.c_str(), counter, carry, page_start, false, nullptr, first) && *ok;
        first = false;
        *page_start = false;
        if (*counter <= before) break;  // nothing placed: no endless loop on a line that does not fit
    }
    return true;
}

// Keeps the rest of a text cut at a row's end (and what follows it) for the
// page's next part.
void KeepRest(const std::string& text, int counter, bool continued, uint32_t carry) {
    // Fills in only the text side of the rest. The pause and the held choice are left as they are,
    // for ScriptPage, ScriptSelect or ShowNextPartOfPage to set.
    MessageWindow& w = message_window();
    PageRest& rest = w.pageRest;
    rest.texts = {text.substr(size_t(counter))};
    // A new line cut at byte 0 has placed nothing and must start as a new line next time. Cut at
    // byte 24, or already a continuation, it must go on as one.
    rest.firstContinues = counter > 0 || continued;
    rest.carry = carry;
    rest.name = w.pageName;
}

// One pending line into the current window. With `may_cut`, rows that do not
// fit the window wait for the page's next part (with every line after them).
void FlushLine(const std::string& raw, bool may_cut) {
    // Recorded even if the line has to wait for a later part, so backlog and caption get the whole
    // page now and ShowNextPartOfPage need not record it again.
    const std::string line = RecordLine(raw);
    MessageWindow& w = message_window();
    // Once a line of the page has been cut, those after it queue behind it; laying them out now
    // would show them out of order.
    if (!w.pageRest.texts.empty()) {
        w.pageRest.texts.push_back(line);
        return;
    }
    bool ok = true;
    if (later().PrepareMessageTexture()) {
        // Read before the layout, because ApplyAutoWaitMinimum needs to know whether this line
        // opened the page.
        const bool page_had_no_lines = current_window().line_count <= 0;
        if (page_had_no_lines) w.pageName.clear();
        uint32_t carry = 0;
        // Only the first layout of the line may start the page (and clear it).
        bool page_start = true;
        LayOutNamePlate(&page_start, &ok);
        int counter = 0;
        if (!LayOutRows(line, &counter, &carry, true, may_cut, &page_start, &ok)) KeepRest(line, counter, false, carry);
        ApplyAutoWaitMinimum(page_had_no_lines);
        FinishMessageTextDraw();
    }
    // A failed layout is only reported, with the backlog dumped to the log; the page goes on.
    if (!ok) {
        log_printf("%s", "");
        log_printf("%s:%s: warning. %s", "script", "_text", line.c_str());
        later().DumpBacklog();
        log_printf("%s", "");
    }
}

// The choice window of a question shown part by part comes out at its last part.
void ShowHeldChoice(CFrameWindow* window) {
    ScenarioState& s = scenario_state();
    s.waitingForClick = false;
    s.waitMs = 0;
    SetIndicatorVisible(false);
    later().ShowMessageWindowNow();
    // The window was held over at least one click wait and may be gone by now, so it is checked
    // before its flags are touched.
    if (!CFrameWindow::Exists(window)) return;
    window->flags &= ~CFrameWindow::kHidden;
    CFrameWindow::Activate(window);
    PlaceChoiceWindow(window);
}

// The click wait that ends a page (or a part of one): the mark shown, and
// with `seconds` above 0 or in the automatic mode the time after which the
// page goes on by itself; the window shown at once.
void BeginPageWait(double seconds) {
    ScenarioState& s = scenario_state();
    s.waitMs = 0;
    s.waitUntil = 0;
    if (s.strictWaitState != 0) s.strictWaitState = -1;
    s.waitingForClick = true;
    RefreshModeIndicator();
    SetIndicatorVisible(true);
    // The end of typing, in milliseconds.
    double per_char = text_queue().drawTime;
    // A negative draw time means that no own speed is set and the general character time applies.
    if (per_char < 0) per_char = CharacterTime();
    // With pushTime 2.0 and 0.05 seconds per character, typing ends at 1950 ms.
    double t = (text_queue().pushTime - per_char) * 1000.0;
    if (t < 0) t = 0;
    const uint32_t interval = read_option("MsgAutoInterval", 1000);
    // An explicit pause comes after typing and wins over the automatic mode: 1950 ms of typing and
    // a pause of 1.5 give 3450 ms. With neither, waitMs stays 0 and no time limit is set.
    if (seconds > 0) {
        s.pageClosingPause = seconds;
        s.waitMs = uint32_t(t + seconds * 1000.0);
    } else if (s.autoMode) {
        if (later().FirstVoicePlaying()) {
            s.waitMs = interval;
        } else {
            // Without a voice the longer time wins: 1950 ms of typing plus an interval of 1000
            // gives 2950, unless auto_wait() is more. With the option on, auto_wait() alone
            // decides.
            const uint32_t typed = read_option("MsgAutoNoVoiceToSkip", 0) ? 0 : uint32_t(t) + interval;
            s.waitMs = std::max(auto_wait(), typed);
        }
    }
    later().ShowMessageWindowNow();
    // The mark was switched on above and is taken back if input is disabled or the page has no
    // line.
    const bool shown = !s.inputDisabled && current_window().line_count >= 1;
    if (!shown) SetIndicatorVisible(false);
}

void StartSceneSpriteAnimation(CSprite* sprite, const char* animation, uint32_t flags) {
    sprite->SetAnimation(animation, flags, 0);
}

// Puts the mouse cursor on a link: on the point where the queued move of the
// first entry whose name begins with `name` started, else on the sprite of
// exactly that name. Best effort: a refused cursor move is not an error.
void PlaceCursorOnLink(const char* name) {
    if (!shell::game_settings().CursorAutoMove) return;
    bool found = false;
    win::POINT point{0, 0};
    for (const LinkEntry& e : link_entries()) {
        // A prefix test: "btn" matches an entry "btn_01". The first match ends the search even
        // when its sprite has no started move.
        if (e.name.compare(0, std::strlen(name), name) != 0) continue;
        if (CSprite* sprite = FindSceneSprite(e.name.c_str()))
            for (const SceneAction& a : sprite->actions)
                if ((a.kind == 2 || a.kind == 3) && a.started) {
                    point = win::POINT{int(a.start1.f), int(a.start2.f)};
                    found = true;
                    break;
                }
        break;
    }
    // The fallback looks for `name` itself, not for the entry that matched, so a mere prefix with
    // no sprite of that name leaves the cursor where it is.
    if (!found) {
        CSprite* sprite = FindSceneSprite(name);
        if (!sprite) return;
        point = win::POINT{int(sprite->position[0]), int(sprite->position[1])};
    }
    win::HWND main = neighbours().MainWindow();
    // The point is in client coordinates, while SetCursorPos takes screen coordinates.
    if (main && win::ClientToScreen(main, &point)) win::SetCursorPos(point.x, point.y);
}

// A duration of 0 does not count as short, but one of exactly 3 does.
template <class Actions>
bool HasShortAction(const Actions& actions) {
    for (const SceneAction& a : actions)
        if (a.duration > 0 && a.duration <= 3) return true;
    return false;
}

}  // namespace

// Gives 0 when no object has the name, 1 when it has no actions and 2 while it has some. A layer
// hides a sprite of the same name. ScriptWait hands this value back to its caller.
int ObjectActionState(const char* name) {
    if (CLayer* layer = FindLayer(name)) return layer->actions.empty() ? 1 : 2;
    if (CSprite* sprite = FindSceneSprite(name)) return sprite->actions.empty() ? 1 : 2;
    return 0;
}

bool SceneHasShortActions() {
    if (SceneResting()) return false;  // no entry has actions
    for (const auto& e : scene_entries()) {
        if (e->layer && HasShortAction(e->layer->actions)) return true;
        if (e->sprite && HasShortAction(e->sprite->actions)) return true;
    }
    return false;
}

// The one list of links, returned by reference: ScriptSetLink appends to it, and a replayed
// ScriptStartLink or a state reset empties it.
std::vector<LinkEntry>& link_entries() {
    static std::vector<LinkEntry> v;
    return v;
}

// A reference to the pointer itself, so a caller can also replace or clear the window being built.
CFrameWindow*& choice_window_being_built() { return choice_globals().building; }

void SetMenuPosition(float x, float y) {
    choice_globals().menuX = x;
    choice_globals().menuY = y;
}
// A window already being built keeps its own colour for ScriptParam rows; rows added by
// ScriptSelect take the new one.
void SetMenuColour(uint32_t colour) {
    choice_globals().menuColour = colour;
    choice_globals().menuColourSet = true;
}

namespace {
bool g_page_text_cut = false;  // the pending page's text was cut (logged once)
}  // namespace

// Queues a line for the page without drawing it. All lines waiting together share
// kMaxPageTextBytes; text past that is cut and logged, and the result is true all the same.
bool ScriptText(const char* text) {
    std::vector<std::string>& pending = message_window().pendingTexts;
    // An empty queue means a new page, which may log its own cut again.
    if (pending.empty()) g_page_text_cut = false;
    size_t used = 0;
    for (const std::string& line : pending) used += line.size();
    std::string_view t = Text(text);
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // number if the limit were passed.
    const size_t left = used < kMaxPageTextBytes ? kMaxPageTextBytes - used : 0;
    if (t.size() > left) {
        if (!g_page_text_cut)
            log_printf("script:_text: warning. the page's text is past %zu bytes; %zu bytes are left out",
                       kMaxPageTextBytes, t.size() - win::text::Cp932PrefixLength(t, left));
        // Cut at a character boundary: with 5 bytes left and three two-byte characters, 4 bytes
        // are kept.
        t = t.substr(0, win::text::Cp932PrefixLength(t, left));
        g_page_text_cut = true;
    }
    pending.emplace_back(t);
    return true;
}

// With `may_cut` false every row is laid out whether it fits or not, and nothing waits for a
// click; replayed questions use this.
void FlushPendingTexts(bool may_cut) {
    // Taken out first: laying out never sees lines queued meanwhile twice.
    std::vector<std::string> lines;
    lines.swap(message_window().pendingTexts);
    // A new page has no rest of an earlier one.
    if (current_window().line_count <= 0) message_window().pageRest = PageRest{};
    for (const std::string& line : lines) FlushLine(line, may_cut);
}

// Shows the next stretch of a cut page and starts its wait, or opens the held choice after the
// last stretch. False means that nothing was waiting.
bool ShowNextPartOfPage() {
    MessageWindow& w = message_window();
    if (w.pageRest.texts.empty()) return false;
    // Moved out and reset before the layout, since KeepRest refills pageRest if this part is cut
    // as well.
    const PageRest rest = std::move(w.pageRest);
    w.pageRest = PageRest{};
    // A new page in the window: the texture cleared, the speaker's name again.
    current_window().line_count = -1;
    // The name was cleared or set to "*" after the first part; restoring it makes LayOutNamePlate
    // draw the plate again.
    w.speakerName = rest.name;
    bool ok = true;
    if (later().PrepareMessageTexture()) {
        bool page_start = true;
        w.pageName.clear();
        LayOutNamePlate(&page_start, &ok);
        for (size_t i = 0; i < rest.texts.size(); ++i) {
            const std::string& text = rest.texts[i];
            if (!w.pageRest.texts.empty()) {
                w.pageRest.texts.push_back(text);
                continue;
            }
            // Only the first text resumes a cut line and takes the saved carry; the texts after it
            // start from 0.
            uint32_t carry = i == 0 ? rest.carry : 0;
            const bool continued = i == 0 && rest.firstContinues;
            int counter = 0;
            if (!LayOutRows(text, &counter, &carry, !continued, true, &page_start, &ok))
                KeepRest(text, counter, continued, carry);
        }
        ApplyAutoWaitMinimum(true);
        FinishMessageTextDraw();
    }
    w.speakerName.clear();
    // Cut once more: the pause and the held choice move on to the next part, or the question would
    // lose its choices.
    if (!w.pageRest.texts.empty()) {
        w.pageRest.pause = rest.pause;
        w.pageRest.choice = rest.choice;
    } else if (rest.choice) {
        // The question's last part: its choices open under it.
        ShowHeldChoice(rest.choice);
        return true;
    }
    BeginPageWait(rest.pause);
    return true;
}

void DropRestOfPage() {
    MessageWindow& w = message_window();
    // Taken before the reset, which clears this pointer too.
    CFrameWindow* choice = w.pageRest.choice;
    w.pageRest = PageRest{};
    // A question's choices never stay hidden.
    if (choice) ShowHeldChoice(choice);
}

// Ends a page: flushes the queued lines, then starts the click wait. The page count it raises is
// what ScriptAbortSavePoint compares with the replay's target.
void ScriptPage(int page, double seconds, bool mark) {
    ScenarioState& s = scenario_state();
    s.pagesSinceSavePoint += 1;
    if (mark) MarkRead(RunningScriptName(), page, true);
    FlushPendingTexts(true);
    RequestSnapshot();
    later().MarkVoiceNewPage();
    // Cleared only after the flush, which still needs the name for the plate.
    message_window().speakerName.clear();
    // Set after the flush, because flushing onto a new page resets pageRest and would lose the
    // pause.
    message_window().pageRest.pause = seconds;
    BeginPageWait(seconds);
}

void ScriptName(const char* name) {
    const char* n = Text(name);
    MessageWindow& w = message_window();
    // "#12" takes global word 12, while "#abc" has no digit after the mark and is used as a plain
    // name.
    if (n[0] == '#' && n[1] >= '0' && n[1] <= '9') {
        w.speakerName = later().GlobalWord(std::atoi(n + 1));
    } else if (std::strcmp(n, "*") == 0) {
        w.speakerName.clear();
    } else {
        w.speakerName = n;
    }
    // A count of -1 makes the next text open a new page. Since the face is dropped below as well,
    // a script has to set the face after the name.
    current_window().line_count = -1;
    ClearMessageTexture(w);
    if (w.facePlane) w.facePlane->Release();
    w.facePlane = nullptr;
}

void ScriptFace(const char* name) {
    const char* n = Text(name);
    // A picture name from the script: a bare resource name only.
    if (*n && resource_name_problem(n) != nullptr) {
        log_printf("%s", resource_name_refusal("_face", n, resource_name_problem(n)).c_str());
        return;
    }
    // An empty name skips the check above and reaches LoadFace too.
    LoadFace(n);
}

void ScriptFont(float scale, int weight, bool italic, bool underline, bool strikeout, const char* face, int red,
                int green, int blue) {
    MessageWindow& w = message_window();
    const D3DFontDesc standard = MessageFontDescription();
    D3DFontDesc d = standard;
    const char* f = Text(face);
    if (*f) {
        std::strncpy(d.logfont.lfFaceName, f, sizeof d.logfont.lfFaceName - 1);
        // strncpy writes no terminator when the name fills the buffer.
        d.logfont.lfFaceName[sizeof d.logfont.lfFaceName - 1] = 0;
        w.useMessageFont = 0;
    } else {
        w.useMessageFont = 1;
    }
    if (weight >= 0) d.logfont.lfWeight = weight;
    // Truncated twice: F = 24 gives 26.4, cut to 26, and a scale of 1.5 then gives 39.
    d.logfont.lfHeight = int(int(message_metrics().F * 1.1) * scale);
    d.logfont.lfItalic = italic ? 1 : 0;
    d.logfont.lfUnderline = underline ? 1 : 0;
    d.logfont.lfStrikeOut = strikeout ? 1 : 0;
    // Has to follow the copying of the face name, because the offset is looked up by it.
    d.shift = get_font_vertical_offset(d.logfont.lfFaceName, true);
    d.flags = (d.logfont.lfWeight == standard.logfont.lfWeight && (standard.flags & 3u) == 0) ? 4u : 3u;
    w.fontDesc = d;
    // Each component keeps only its low byte, so 256 becomes 0; alpha is always full.
    w.textColor = 0xFF000000u | uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
}

// Naming the same pair again does nothing unless forced, so the frames are not cleared without
// need.
void ScriptFrame(const char* frame, const char* back, bool force) {
    MessageWindow& w = message_window();
    const std::string f = Text(frame), b = Text(back);
    if (!force && f == w.frameName && b == w.backName) return;
    w.frameName = f;
    w.backName = b;
    ClearMessageFrames();
}

void ScriptSetBgColor(int red, int green, int blue) {
    scenario_state().backgroundColour =
        0xFF000000u | uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
}

CFrameWindow* CreateChoiceWindow() {
    ChoiceGlobals& g = choice_globals();
    const int row = int(message_metrics().F * 1.2);
    CFrameWindow* window = CFrameWindow::Create(CFrameWindow::kAuto, CFrameWindow::kAuto, CFrameWindow::kAuto,
                                                CFrameWindow::kAuto, row, &ChoiceCallback, nullptr, 0);
    const std::pair<float, float> position{g.menuX, g.menuY};
    // Reset even if the window could not be created, so a position never carries over to a later
    // question.
    g.menuX = g.menuY = 0.5f;
    if (!window) {
        g.menuColourSet = false;
        return nullptr;
    }
    g.anchors.emplace_back(window, position);
    if (g.menuColourSet) window->colour = g.menuColour;
    HideWaitMark();
    return window;
}

// Sizes the window to its rows and centres it, shifted by its anchor. The first Layout call is
// needed to learn the outer size from the requested height; the second applies the position worked
// out from that size.
void PlaceChoiceWindow(CFrameWindow* window) {
    if (!window) return;
    LoadMessageFrame();
    const MessageMetrics m = message_metrics();
    const MessageWindow& w = message_window();
    const MessageWindowRecord& record = current_window();
    int b = m.bottom;
    // With text on the page, the rows must fit above the name or the text, whichever is higher.
    if (record.display_state != 0 && record.line_count > 0) b = std::min(w.namePoint.y, w.textPoint.y);
    // At least one pixel per row and at least one row, whatever the window's size.
    const int R = std::max(1, int(m.F * 1.2));
    // With b = 400, m.top = 40 and R = 28, 360 / 28 is 12, less 4 leaves 8, so twelve items show
    // eight rows at a time.
    const int rows = std::max(1, std::min(window->item_count(), (b - m.top) / R - 4));
    window->req_height = R * rows;
    window->Layout();
    const std::pair<float, float> p = AnchorOf(window);
    const int width = window->outer.right - window->outer.left;
    const int height = window->outer.bottom - window->outer.top;
    // An anchor of 0.75 in an area 1000 wide moves the window 250 to the right of the centre.
    window->req_x = (m.W - width) / 2 + int((m.right - m.left) * (p.first - 0.5));
    window->req_y = (m.H - height) / 2 + int((m.bottom - m.top) * (p.second - 0.5));
    window->Layout();
}

// Opens a question, or in a replay answers it from choiceHistory without a window. Rows that
// ScriptParam has gathered stay in front of the items given here.
void ScriptSelect(int id, bool cancelable, int cursor, const char* const items[16]) {
    ScenarioState& s = scenario_state();
    RequestSnapshot();
    if (s.replayMode) {
        const ChoiceRecord* made = nullptr;
        if (s.replayChoiceIndex >= 0 && size_t(s.replayChoiceIndex) < s.choiceHistory.size()) {
            made = &s.choiceHistory[size_t(s.replayChoiceIndex)];
            contracts::scenario().SetScriptVariable("Result", made->result);
            contracts::scenario().SetScriptVariable("Code", made->code);
        } else {
            log_printf("Script Loading Error. select(%d)", id);
        }
        // Moves on even when no record was found, so each question uses up one place in the
        // history.
        s.replayChoiceIndex += 1;
        // The choice is made at once: the question's lines go onto their page
        // and the page ends, as when the player's choice window closes, so
        // the replay reaches the same page that was shown when the game was
        // saved. The backlog gets the question and the choice as the player
        // got them: the question's page, then the chosen item's.
        FlushPendingTexts(false);
        if (current_window().line_count > 0) later().HandPageToBacklog();
        // A negative result is a cancelled question. The blanks around the item's text match those
        // of the live rows, so both leave the same backlog line.
        if (made && made->result < 0) {
            RecordChoiceInBacklog(nullptr);
        } else if (made && made->result < 16 && items && items[made->result] && *items[made->result]) {
            RecordChoiceInBacklog((std::string(" ") + items[made->result] + " ").c_str());
        }
        current_window().line_count = -1;
        message_window().speakerName.clear();
        return;
    }
    CFrameWindow*& building = choice_globals().building;
    CFrameWindow* window = building && CFrameWindow::Exists(building) ? building : CreateChoiceWindow();
    // Let go of here, so the next question starts with a window of its own.
    building = nullptr;
    if (window) {
        s.choiceCancelable = cancelable;
        for (int i = 0; i < 16; ++i) {
            const char* text = items ? items[i] : nullptr;
            // The first empty item ends the list; any after it are ignored.
            if (!text || !*text) break;
            FrameWindowItem item;
            item.text = std::string(" ") + text + " ";
            item.id = i;
            item.colour = choice_globals().menuColourSet ? choice_globals().menuColour : 0xFFFFFFFFu;
            window->AddItem(item);
        }
        s.choiceOpen = true;
        s.choiceId = id;
        CFrameWindow::Activate(window);
        PlaceChoiceWindow(window);
        // Scroll takes a distance, so the wanted row is given relative to the current one.
        if (cursor > 0) window->Scroll(cursor - window->cursor);
    }
    later().ShowMessageWindowNow();
    if (!skip_low_cancel()) s.skipMode = s.skipActive = s.autoMode = false;
    FlushPendingTexts(true);
    // A question with more rows than the window holds shows them part by
    // part, each waiting for a click; its choices come with the last part.
    PageRest& rest = message_window().pageRest;
    // The choice window is hidden and deactivated while rows of the question are still waiting,
    // then handed to the rest, from which ShowHeldChoice brings it back.
    if (!rest.texts.empty()) {
        if (window && CFrameWindow::Exists(window)) {
            window->flags |= CFrameWindow::kHidden;
            CFrameWindow::Deactivate(window);
            rest.choice = window;
        }
        BeginPageWait(0);
    }
}

// Adds one row to the question being built, creating its window on first use. An empty text throws
// the whole unfinished window away. Replays skip this, since they open no window.
void ScriptParam(const char* text, int value, const char* label) {
    if (scenario_state().replayMode) return;
    CFrameWindow*& building = choice_globals().building;
    if (!building || !CFrameWindow::Exists(building)) building = CreateChoiceWindow();
    if (!building) return;
    const char* t = Text(text);
    if (!*t) {
        CFrameWindow* w = building;
        // Cleared before the delete, so the pointer does not outlive the window.
        building = nullptr;
        CFrameWindow::Delete(w);
        return;
    }
    bool put_cursor = false;
    uint32_t flags = 0;
    uint32_t colour = 0xFFFFFFFFu;
    bool coloured = false;
    // Marks may come in any order and number: "!*Yes" puts the cursor on the row "Yes" and colours
    // it. A text therefore cannot itself begin with one of these characters.
    for (;; ++t) {
        if (*t == '!') put_cursor = true;
        else if (*t == '*') flags |= 8, coloured = true;
        else if (*t == '+') flags |= 4;
        else if (*t == '@') flags |= 16, coloured = true;
        else break;
    }
    if (coloured) colour = kMarkedItemColour;
    else colour = building->colour;
    FrameWindowItem item;
    item.text = std::string(" ") + t + " ";
    item.id = value;
    item.flags = flags;
    item.colour = colour;
    item.help = Text(label);
    const int row = building->AddItem(item);
    if (put_cursor && row >= 0) building->Scroll(row - building->cursor);
    PlaceChoiceWindow(building);
}

void ScriptBranch(int index, const char* const labels[16]) {
    if (index < 0 || index > 15) {
        log_printf("Branch(%d): error no. (%d)", 16, index);
        return;
    }
    const char* label = labels ? labels[index] : nullptr;
    // An empty label is no error; the script simply goes on without a jump.
    if (!label || !*label) return;
    if (LuaScript* host = script_host()) host->JumpScript(label);
}

// Drops one leading "*" and cuts at whole characters: 31 two-byte characters take 62 bytes, and a
// 32nd would pass the limit of 63, so it is left out.
std::string SavePointTitle(const char* title) {
    const char* t = Text(title);
    if (*t == '*') ++t;
    std::string out;
    for (size_t i = 0; t[i];) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        // A lead byte at the very end counts as a single byte, which keeps the loop from stepping
        // over the terminator.
        const size_t n = lead && t[i + 1] ? 2 : 1;
        if (out.size() + n > kTitleMax) break;
        out.append(t + i, n);
        i += n;
    }
    return out;
}

void ScriptSave(const char* title, const char* label, bool at_once) {
    ScenarioState& s = scenario_state();
    if (s.replayMode) return;
    LuaScript* host = script_host();
    const int depth = host ? host->GetDepth() : 0;
    // Save points are refused in nested scripts, before any of the state below is touched.
    if (depth >= 2) {
        log_printf("Save: warning. save nest(%d) \"%s\"", depth, RunningScriptName());
        return;
    }
    const std::string t = SavePointTitle(title);
    const char* l = Text(label);
    // Choices are recorded from the latest save point on, so earlier ones go. This happens even
    // while saving is disabled.
    s.choiceHistory.clear();
    s.savePointReplayable = *l == 0;
    s.pagesSinceSavePoint = 0;
    if (s.saveEnabled)
        PushGameData(t.c_str(), *l ? l : nullptr, at_once, true, false);
}

// Raises the page count to the replay's target, so it counts as reached. It never lowers the count
// and does nothing outside a replay.
void ScriptAbortSavePoint() {
    ScenarioState& s = scenario_state();
    if (s.replayMode && s.pagesSinceSavePoint < s.replayTargetPages) s.pagesSinceSavePoint = s.replayTargetPages;
}

bool ScriptInclude(const char* name) {
    LuaScript* host = script_host();
    if (!host) return false;
    // The name reaches the file layer only as a bare resource name.
    const resource_path_t path = resource_path_t::from_key(12, Text(name));
    if (path.empty()) return false;
    return host->LoadScript(path.c_str());
}

int ScriptWait(const char* target, double seconds, bool new_block) {
    ScenarioState& s = scenario_state();
    SaveSnapshot& snap = save_snapshot();
    if (new_block) {
        // Kept in 16 bits, so it wraps from 65535 to 0.
        snap.newBlocks = uint16_t(snap.newBlocks + 1);
        snap.currentCaption.clear();
    }
    later().HideMessageWindows(true);
    HideWaitMark();
    if (EffectsOff() || s.replayMode) seconds = 0;
    const char* name = Text(target);
    // With a target the seconds are not used and no time is set; the caller gets the object's
    // state instead.
    if (*name) return ObjectActionState(name);
    const double ms = seconds * 1000.0;
    // Skipping waits 1 ms. Otherwise 0.5 seconds become 500, and a value that is negative or too
    // large for 32 bits becomes 0, because converting it would be undefined.
    s.waitMs = s.skipActive ? 1u : (ms > 0 && ms < 4294967295.0 ? uint32_t(ms) : 0u);
    if (s.replayMode) s.replaySkippedTime += s.waitMs / 1000.0;
    return 0;
}

// `end` is a point on the get_time_seconds() clock, not a length of time; 0 means that no end is
// set.
void ScriptStrictWait(double end, bool click) {
    ScenarioState& s = scenario_state();
    later().HideMessageWindows(true);
    HideWaitMark();
    if (EffectsOff() || s.replayMode) end = 0;
    if (s.skipActive) end = get_time_seconds() + 0.0001;
    s.waitUntil = end < 0 || s.replayMode ? 0 : end;
    // A wait that takes clicks is 1 with an end time and -1 without one; 0 means clicks are not
    // part of it.
    if (click) s.strictWaitState = s.waitUntil == 0 ? -1 : 1;
    else s.strictWaitState = 0;
}

// Registers a sprite as a link and starts its first animation. Without a sprite of that name
// nothing is registered.
void ScriptSetLink(const char* name, int code, const char* const names[5]) {
    const char* n = Text(name);
    CSprite* sprite = FindSceneSprite(n);
    if (!sprite) return;
    LinkEntry entry;
    entry.name = n;
    entry.code = code;
    for (int i = 0; i < 5; ++i) {
        const char* a = names ? names[i] : nullptr;
        if (!a || !*a) break;
        entry.animations[i] = a;
    }
    link_entries().push_back(entry);
    ScenarioState& s = scenario_state();
    // Adding a link switches the links off until ScriptStartLink runs, so it must come after the
    // last ScriptSetLink.
    s.linkActive = s.linkCancelable = false;
    if (!entry.animations[0].empty()) StartSceneSpriteAnimation(sprite, entry.animations[0].c_str(), kLoopingShownFlags);
}

void ScriptStartLink(bool cancelable, const char* name) {
    ScenarioState& s = scenario_state();
    RequestSnapshot();
    if (s.replayMode) {
        int result = 0;
        if (s.replayChoiceIndex >= 0 && size_t(s.replayChoiceIndex) < s.choiceHistory.size()) {
            result = s.choiceHistory[size_t(s.replayChoiceIndex)].code;
        } else {
            log_printf("Script Loading Error. startlink");
        }
        contracts::scenario().SetScriptVariable("Code", result);
        s.replayChoiceIndex += 1;
        // A cancelled link choice keeps its entries, so the script can start the same links again.
        if (!(cancelable && result < 0)) link_entries().clear();
        s.linkActive = s.linkCancelable = false;
        s.linkHover = -1;
        return;
    }
    later().HideMessageWindows(true);
    HideWaitMark();
    neighbours().SetCursorShape(1);
    s.linkAnimationsRunning += 1;
    const char* n = Text(name);
    if (*n) PlaceCursorOnLink(n);
    s.linkActive = true;
    s.linkCancelable = cancelable;
    s.linkHover = -1;
}

void ScriptCurtain(bool close, double seconds) {
    ScenarioState& s = scenario_state();
    const MessageMetrics m = message_metrics();
    // The curtain state changes only when the picture area has a margin at the left or top.
    if (m.left > 0 || m.top > 0) {
        s.curtainState = close ? 1 : 0;
        s.curtainTime = seconds < 0 ? 0.5 : seconds;
    }
    HideWaitMark();
    // Stops skipping but leaves the automatic mode on, unlike a question.
    if (!skip_low_cancel()) s.skipMode = s.skipActive = false;
}

void ScriptRequestSnapshotForSave(bool force) {
    if (!force) {
        RequestSnapshot();
        return;
    }
    SaveSnapshot& snap = save_snapshot();
    snap.due = true;
    snap.automatic = true;
}

void ScriptSnapshotForSave(bool now) {
    SaveSnapshot& snap = save_snapshot();
    if (!now) {
        TakeSaveSnapshotIfDue();
        return;
    }
    // The flag and the hold count are lifted for this one snapshot and put back at the end; a
    // return in between would leave them changed.
    bool& flag = scenario_state().systemFlags[kSnapshotOnRequestFlag];
    const bool saved_flag = flag;
    const int saved_held = snap.held;
    flag = false;
    snap.held = 0;
    snap.due = true;
    snap.automatic = true;
    CheckSceneSettled();
    TakeSaveSnapshotIfDue();
    flag = saved_flag;
    snap.held = saved_held;
}

namespace {
// Forgets windows and links without deleting any window.
void reset_commands() {
    choice_globals() = ChoiceGlobals{};
    link_entries().clear();
}
const foundation::StateReset kCommandsReset("scenario.text_commands", foundation::kSubsystemLayer, reset_commands);
}  // namespace

// A null text records a cancelled choice. The strings are written as bytes, so the encoding of the
// source cannot change them.
void RecordChoiceInBacklog(const char* item_text) {
    static const char kChoicePage[] = "\x91\x49\x91\xf0";                         // "selection"
    static const char kCancelText[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";  // "cancel"
    AddBacklogPage(item_text ? item_text : kCancelText, kChoicePage, false, nullptr, false, nullptr, false);
}

// Handles the end of a question: a decision or a cancel stores the result and deletes the window,
// and the destroy event does the clean-up common to both. Returns 1 when the event was used.
int ChoiceWindowEvent(CFrameWindow* window, int event, intptr_t argument) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    switch (event) {
    case CFrameWindow::kEvDecide: {
        if (!window || argument < 0 || argument >= window->item_count()) return 0;
        const FrameWindowItem* item = window->items[size_t(argument)];
        const char* script = GetScriptName(0);
        RecordChosenOption(script ? script : "", s.choiceId, item->id, true);
        // "Result" is the row and "Code" the item's id. After two ScriptParam rows, the first
        // ScriptSelect item gives Result 2 and Code 0.
        SetScriptVar("Result", int32_t(argument));
        SetScriptVar("Code", item->id);
        s.choiceHistory.push_back({GetScriptVar("Result"), GetScriptVar("Code")});
        if (!item->text.empty()) RecordChoiceInBacklog(item->text.c_str());
        n.PlayInterfaceSound("se001");
        // Deleted last, because `item` belongs to the window's list and is read until here.
        if (CFrameWindow::Exists(window)) CFrameWindow::Delete(window);
        return 1;
    }
    case CFrameWindow::kEvCancel:
        if (!s.choiceCancelable) return 0;
        SetScriptVar("Result", -1);
        SetScriptVar("Code", -1);
        s.choiceHistory.push_back({-1, -1});
        RecordChoiceInBacklog(nullptr);
        n.PlayInterfaceSound("se002");
        if (CFrameWindow::Exists(window)) CFrameWindow::Delete(window);
        s.wheelAccumulator = wheel_rest_value();
        n.RefreshInput();
        return 1;
    case CFrameWindow::kEvDestroy:
        s.choiceOpen = false;
        // Ends the question's page however the window was closed, so the next text starts a new
        // one.
        current_window().line_count = -1;
        s.wheelAccumulator = wheel_rest_value();
        n.RefreshInput();
        message_window().speakerName.clear();
        return 0;
    default:
        return 0;
    }
}

}  // namespace scenario
