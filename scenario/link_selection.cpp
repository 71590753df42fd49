/*
 * Runs the choice among clickable links, from hovering to the decision. HoverLinkAt finds the link
 * at a point and stores its index in linkHover, MoveLinkCursor moves the mouse cursor to a
 * neighbouring link, and DecideLink writes the script variable "Code", empties the entries and
 * records the choice. Links with the same code form a group and are animated together. Indexes
 * refer to link_entries() and lose their meaning when it is cleared, which is why linkHover goes
 * back to -1 at the same time.
 */
#include "scenario/link_selection.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/system/state_reset.h"
#include "platform/win32/window.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/text_commands.h"

namespace scenario {

namespace {

// 25 is 9 plus 16, so the two sets differ only in the looping bit.
constexpr uint32_t kOnceFlags = 9;      // visible, playing
constexpr uint32_t kLoopingFlags = 25;  // visible, playing, looping
// Indexes into LinkEntry::animations. Idle and hovered are steady states that loop; hover-in leads
// to hovered, hover-out leads to idle, and decided plays once with nothing after it.
constexpr int kIdle = 0, kHovered = 1, kDecided = 2, kHoverIn = 3, kHoverOut = 4;

// Rejects -1, the "no link" value of linkHover, as well as an index left over from a longer list.
bool valid(int index) { return index >= 0 && size_t(index) < link_entries().size(); }

// Alpha is the top byte of the colour: 0xFF102030 with alpha 0 becomes 0x00102030. Values above
// 255 lose their upper bits in the shift.
void set_alpha(CSprite* sprite, uint32_t alpha) { sprite->color = (sprite->color & 0x00FFFFFFu) | (alpha << 24); }

// The end of a transition starts the animation that follows it; the
// animation waits here by sprite (a sprite has one end callback at a time).
std::map<const ISprite*, std::string>& follow_ups() {
    // The sprite pointers serve only as keys and are not followed through this map.
    static std::map<const ISprite*, std::string> m;
    return m;
}
int start_follow_up(ISprite* sprite, double, void*) {
    // The callback is removed first, so that it does not stay attached to the looping animation
    // started below.
    sprite->on_end = {};
    auto it = follow_ups().find(sprite);
    if (it == follow_ups().end()) return 1;
    // A copy, because erasing the map entry destroys the string it holds.
    const std::string next = it->second;
    follow_ups().erase(it);
    if (!next.empty()) sprite->SetAnimation(next.c_str(), kLoopingFlags, 0);
    return 1;
}

// Callback and waiting animation are dropped together, so neither is left without the other.
void clear_end_callback(CSprite* sprite) {
    follow_ups().erase(sprite);
    sprite->on_end = {};
}

// Plays `transition` and then `steady`, or `steady` alone; a picture without
// a sprite shakes by `shake`.
void animate_group(int index, int transition, int steady, float shake) {
    if (!valid(index)) return;
    // The index only selects the code: if entries 0 and 2 both have code 5, index 0 animates both.
    const int code = link_entries()[size_t(index)].code;
    for (const LinkEntry& e : link_entries()) {
        if (e.code != code) continue;
        if (CSprite* sprite = FindSceneSprite(e.name.c_str())) {
            const std::string& first = e.animations[transition];
            const std::string& then = e.animations[steady];
            if (!first.empty()) {
                // Detaches the callback of an earlier transition before the animation changes; the
                // new one is attached only after the new animation is set.
                clear_end_callback(sprite);
                sprite->SetAnimation(first.c_str(), kOnceFlags, 0);
                follow_ups()[sprite] = then;
                sprite->on_end = {start_follow_up, nullptr};
            } else if (!then.empty()) {
                sprite->SetAnimation(then.c_str(), kLoopingFlags, 0);
            }
        } else if (CLayer* layer = FindLayer(e.name.c_str())) {
            layer->shake_x = layer->shake_y = shake;
        }
    }
}

int decided_animation_ended(ISprite* sprite, double, void*) {
    ScenarioState& s = scenario_state();
    // The test for zero is needed because DecideLink already takes one off the count: two
    // animations leave 1, and their two ends then find 1 and 0.
    if (s.linkAnimationsRunning > 0) --s.linkAnimationsRunning;
    s.linkHover = -1;
    sprite->on_end = {};
    return 1;
}

// Compares without regard to case for A to Z only, independent of the locale. Both texts must end
// together: "LINK1" equals "link1", but "link" does not.
bool same_text(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
    }
    return a[i] == 0 && i == b.size();
}

// The point of an entry: its sprite's position, else its layer's.
bool entry_point(const LinkEntry& e, long long* x, long long* y) {
    // A sprite takes precedence over a layer of the same name. Fractions are cut off, and when
    // neither exists the outputs keep their values.
    if (CSprite* sprite = FindSceneSprite(e.name.c_str())) {
        *x = (long long)sprite->position[0];
        *y = (long long)sprite->position[1];
        return true;
    }
    if (CLayer* layer = FindLayer(e.name.c_str())) {
        *x = (long long)layer->x;
        *y = (long long)layer->y;
        return true;
    }
    return false;
}

}  // namespace

// Changes only the pictures; linkHover is left to the caller.
void HoverLinkGroup(int index) { animate_group(index, kHoverIn, kHovered, 3.0f); }
void UnhoverLinkGroup(int index) { animate_group(index, kHoverOut, kIdle, 0.5f); }

void DeleteClickLinks() {
    link_entries().clear();
    scenario_state().linkHover = -1;
}

// A negative index cancels: "Code" becomes -1 and no decided animation plays. An index past the
// end changes nothing.
void DecideLink(int index) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    std::vector<LinkEntry>& entries = link_entries();
    if (index < 0) {
        entries.clear();
        s.linkActive = s.linkCancelable = false;
        s.linkHover = -1;
        n.PlayInterfaceSound("se002");
        SetScriptVar("Code", -1);
        if (!s.replayMode) s.choiceHistory.push_back({-1, GetScriptVar("Code")});
        return;
    }
    if (!valid(index)) return;
    const int code = entries[size_t(index)].code;
    for (size_t i = 0; i < entries.size(); ++i) {
        const LinkEntry& e = entries[i];
        if (CSprite* sprite = FindSceneSprite(e.name.c_str())) {
            // Done for every link, not just the chosen group, so that no waiting hover animation
            // starts after the decision.
            clear_end_callback(sprite);
            if (e.code == code && !e.animations[kDecided].empty()) {
                sprite->SetAnimation(e.animations[kDecided].c_str(), kOnceFlags, 0);
                ++s.linkAnimationsRunning;
                sprite->on_end = {decided_animation_ended, nullptr};
            }
        } else if (CLayer* layer = FindLayer(e.name.c_str())) {
            layer->shake_x = layer->shake_y = 0.5f;
        }
        if (int(i) == index) SetScriptVar("Code", e.code);
    }
    // Must come after the loop, whose references point into this list.
    entries.clear();
    if (s.linkAnimationsRunning > 0) --s.linkAnimationsRunning;
    s.linkActive = s.linkCancelable = false;
    s.linkHover = -1;
    n.SetCursorShape(0);
    n.PlayInterfaceSound("se001");
    // The history keeps the entry's index with the value read back from the variable store; a
    // replay adds nothing.
    if (!s.replayMode) s.choiceHistory.push_back({index, GetScriptVar("Code")});
}

void HoverLinkAt(int x, int y) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    // Set before the checks below, so it also applies when no selection is active.
    n.SetCursorShape(n.IsMoviePlaying() ? 0 : 1);
    const std::vector<LinkEntry>& entries = link_entries();
    if (!s.linkActive || later().BacklogViewOpen() || entries.empty()) return;
    int found = -1;
    long long best = LLONG_MAX;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (CSprite* sprite = FindSceneSprite(entries[i].name.c_str())) {
            win::RECT r;
            sprite->GetRect(&r);
            // Right and bottom edges are outside: with left 100 and right 200, x = 100 hits and x
            // = 200 misses.
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
            const long long dx = x - (long long)sprite->position[0], dy = y - (long long)sprite->position[1];
            const long long d = dx * dx + dy * dy;
            // Among overlapping sprites the one whose position is nearest wins, and the earlier on
            // a tie. At (50,50), a sprite at (40,50) has 100 and one at (53,54) has 25, so the
            // second is taken.
            if (d < best) {
                best = d;
                found = int(i);
            }
        } else if (CLayer* layer = FindLayer(entries[i].name.c_str())) {
            // The box reaches origin_x and origin_y to both sides of the layer's point: x 300 with
            // origin_x 50 covers 250 up to, but not including, 350.
            if (x >= layer->x - layer->origin_x && x < layer->x + layer->origin_x && y >= layer->y - layer->origin_y &&
                y < layer->y + layer->origin_y)
                found = int(i);
        }
    }
    const int old = s.linkHover;
    auto code_of = [&](int i) { return entries[size_t(i)].code; };
    // Moving between links of the same code restarts no animation; only a change of group does.
    if (old != -1 && valid(old) && found != old && (found == -1 || code_of(found) != code_of(old)))
        UnhoverLinkGroup(old);
    if (found != -1 && (old == -1 || !valid(old) || code_of(found) != code_of(old))) {
        HoverLinkGroup(found);
        n.SetCursorShape(2);
    }
    // Stored even within a group, because the choice history records the exact index.
    s.linkHover = found;
    // Highlight sprites ("_" + the entry name) show on the hovered link and fade out elsewhere.
    for (const auto& entry : scene_list()) {
        if (!entry->sprite || entry->name.empty() || entry->name[0] != '_') continue;
        CSprite* sprite = entry->sprite;
        if (found >= 0 && same_text(entry->name.c_str() + 1, entries[size_t(found)].name)) {
            set_alpha(sprite, 0);
        } else {
            set_alpha(sprite, 255);
            // Old actions go first, or each further hover call would pile another fade on the
            // sprite.
            sprite->actions.clear();
            std::vector<SceneAction> actions{MakeAction(kActPause, 0, 0, 2.0, 0), MakeAction(kActAlpha, 0, 0, 1.0, 0)};
            AddSpriteActions(sprite, actions, 0);
        }
    }
}

void MoveLinkCursor(unsigned key) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    const std::vector<LinkEntry>& entries = link_entries();
    if (!s.linkActive || later().BacklogViewOpen() || entries.empty()) return;
    long long x0 = 0, y0 = 0;
    // A hovered link without a sprite gives no start point here, so the mouse position is used
    // instead.
    CSprite* hovered = valid(s.linkHover) ? FindSceneSprite(entries[size_t(s.linkHover)].name.c_str()) : nullptr;
    win::POINT cursor{0, 0};
    if (hovered) {
        x0 = (long long)hovered->position[0];
        y0 = (long long)hovered->position[1];
    } else if (n.IsMainWindowActive() && n.CursorClientPosition(&cursor)) {
        x0 = cursor.x;
        y0 = cursor.y;
    } else {
        return;  // no start point: nothing to move from
    }
    int found = -1;
    long long best = 0;
    long long fx = 0, fy = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (int(i) == s.linkHover) continue;
        long long x = 0, y = 0;
        if (!entry_point(entries[i], &x, &y)) continue;
        const long long ax = std::llabs(x - x0), ay = std::llabs(y - y0);
        long long d;
        switch (key) {
        case win::VK_LEFT:
            // A candidate must lie within 45 degrees of the key's direction; the smallest sum of
            // both distances wins. For left from (400,300), (300,250) qualifies with 150, while
            // (380,200) is more above than left and is skipped.
            if (!(x < x0 && ax >= ay)) continue;
            d = ay + (x0 - x);
            break;
        case win::VK_UP:
            if (!(y < y0 && ay >= ax)) continue;
            d = ax + (y0 - y);
            break;
        case win::VK_RIGHT:
            if (!(x > x0 && (x - x0) >= ay)) continue;
            d = (x - x0) + ay;
            break;
        case win::VK_DOWN:
            if (!(y > y0 && (y - y0) >= ax)) continue;
            d = (y - y0) + ax;
            break;
        default:
            return;
        }
        if (found < 0 || d < best) {
            found = int(i);
            best = d;
            fx = x;
            fy = y;
        }
    }
    if (found < 0) return;
    win::POINT point{int(fx), int(fy)};
    win::HWND main = n.MainWindow();
    // Link positions are client coordinates, but SetCursorPos expects screen coordinates.
    if (main) win::ClientToScreen(main, &point);
    // linkHover is not changed here; it follows when HoverLinkAt is called for the new position.
    win::SetCursorPos(point.x, point.y);
    n.SetCursorShape(2);
}

void DecideHoveredLink() {
    const int hover = scenario_state().linkHover;
    // With no link hovered the call does nothing, so the selection stays open.
    if (valid(hover)) DecideLink(hover);
}

void CancelLinkSelection() {
    ScenarioState& s = scenario_state();
    if (!s.linkCancelable) return;
    DecideLink(-1);
    if (s.linkAnimationsRunning > 0) --s.linkAnimationsRunning;
}

namespace {
// Waiting animations belong to sprites of the run that ends, so none is carried into the next.
void reset_link_selection() { follow_ups().clear(); }
const foundation::StateReset kLinkReset("scenario.link_selection", foundation::kSubsystemLayer, reset_link_selection);
}  // namespace

}  // namespace scenario
