/*
 * Moves the mouse pointer between item rectangles and clicks them in answer to key codes, and
 * turns pad, wheel and button input into such codes. Rebuild makes one node per usable item and
 * links it to a neighbour in each direction; OnKeyFrom then picks a node and acts through MoveTo,
 * Press and Cancel, so it depends on Rebuild having run for the current layout. Separately,
 * ReadTitlePadInput samples the devices and TitlePadPoll converts the sample to virtual keys,
 * keeping its repeat timers in a shared state between calls.
 */
#include "menus/title_cursor.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "media/input/input_presses.h"
#include "platform/win32/dik.h"
#include "platform/win32/rect.h"
#include "platform/win32/window.h"
#include "shell/game_settings.h"

namespace menus {

namespace {

// Whether `other`'s centre lies strictly on side d (left, up, right, down) of (x, y).
bool OnSideOf(int d, int x, int y, const SCursorNode& other) {
    switch (d) {
    case 0: return other.centerX < x;
    case 1: return other.centerY < y;
    case 2: return other.centerX > x;
    default: return other.centerY > y;
    }
}

// The node reached from node i in direction d.
int CursorNeighbour(const std::vector<SCursorNode>& nodes, size_t i, int d) {
    // Nodes whose rectangles overlap this one across the direction of travel are tried first,
    // touching edges included. One of these wins even if it is farther away than a diagonal node.
    // Equal distances keep the lower index.
    const SCursorNode& me = nodes[i];
    int best = -1;
    long long best_distance = 0;
    for (size_t j = 0; j < nodes.size(); ++j) {
        if (j == i) continue;
        const SCursorNode& o = nodes[j];
        const bool across = (d == 1 || d == 3) ? (o.rect.left <= me.rect.right && me.rect.left <= o.rect.right)
                                               : (o.rect.top <= me.rect.bottom && me.rect.top <= o.rect.bottom);
        if (!across || !OnSideOf(d, me.centerX, me.centerY, o)) continue;
        const long long dx = o.centerX - me.centerX, dy = o.centerY - me.centerY;
        const long long distance = dx * dx + dy * dy;
        if (best < 0 || distance < best_distance) best = int(j), best_distance = distance;
    }
    if (best >= 0) return best;
    // With nothing in line, the nearest centre anywhere on that side is taken. If there is none
    // either, the node is its own neighbour, so the result is a valid index and the pointer stays
    // on the item.
    float best_f = 0;
    for (size_t j = 0; j < nodes.size(); ++j) {
        if (j == i) continue;
        const SCursorNode& o = nodes[j];
        if (!OnSideOf(d, me.centerX, me.centerY, o)) continue;
        const float dx = float(o.centerX - me.centerX), dy = float(o.centerY - me.centerY);
        const float distance = dx * dx + dy * dy;
        if (best < 0 || distance < best_f) best = int(j), best_f = distance;
    }
    return best >= 0 ? best : int(i);
}

// A function-local static is built on first use, so the reset object below doesn't depend on
// static initialisation order.
TitlePadPollState& pad_poll_storage() {
    static TitlePadPollState s;
    return s;
}
const foundation::StateReset kTitlePadReset("menus.title_pad_poll", foundation::kSubsystemLayer,
                                            [] { pad_poll_storage() = TitlePadPollState{}; });

// One axis of the poll: the step (-1, 0, +1) of a value against the threshold.
int AxisStep(bool present, int value, int threshold) {
    if (!present) return 0;
    return value <= -threshold ? -1 : value >= threshold ? 1 : 0;
}

// The first step of a push waits repeatDelay and later ones repeatInterval. A centred axis clears
// the timer, so the next push acts at once.
void ArmAxis(int step, double& timer, bool& first, const TitlePadInput& in) {
    if (step != 0) {
        timer = first ? in.repeatDelay : in.repeatInterval;
        first = false;
    } else {
        timer = 0;
        first = true;
    }
}

void RunDown(double& timer, double seconds) {
    if (timer > 0) {
        timer -= seconds;
        // The clamp to exactly 0 matters because TitlePadPoll compares the timers with 0 for
        // equality.
        if (timer < 0) timer = 0;
    }
}

}  // namespace

CCursor::CCursor()
    : keys{int(win::VK_LEFT), int(win::VK_UP), int(win::VK_RIGHT), int(win::VK_DOWN), int(win::VK_RETURN),
           int(win::VK_ESCAPE)} {}

bool CCursor::Press(win::HWND hwnd, int) {
    // Both messages have a zero lParam, so no position travels with the click; OnKeyFrom calls
    // MoveTo beforehand when the pointer has to be elsewhere.
    win::PostMessageA(hwnd, win::WM_LBUTTONDOWN, 0, 0);
    win::PostMessageA(hwnd, win::WM_LBUTTONUP, 0, 0);
    return true;
}

bool CCursor::Cancel(win::HWND hwnd, int) {
    win::PostMessageA(hwnd, win::WM_RBUTTONDOWN, 0, 0);
    win::PostMessageA(hwnd, win::WM_RBUTTONUP, 0, 0);
    return true;
}

bool CCursor::MoveTo(win::HWND hwnd, int, const win::RECT& rect) {
    // PtInRect excludes the bottom edge, so bottom - 1 keeps the point inside. A rectangle from
    // (100, 40) to (300, 80) gives (200, 79).
    win::POINT p{(rect.left + rect.right) / 2, rect.bottom - 1};
    // Packed before ClientToScreen overwrites p: the mouse message needs client coordinates,
    // SetCursorPos screen coordinates.
    const win::LPARAM lp = win::LPARAM((uint32_t(p.x) & 0xFFFF) | ((uint32_t(p.y) & 0xFFFF) << 16));
    win::ClientToScreen(hwnd, &p);
    win::SetCursorPos(p.x, p.y);
    win::PostMessageA(hwnd, win::WM_MOUSEMOVE, 0, lp);
    return true;
}

void CCursor::Rebuild(const std::vector<ItemInfo>& items) {
    nodes.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemInfo& item = items[i];
        if (item.leftValue == -1) continue;
        SCursorNode n;
        // Skipped items make node and item indices differ. The item index is kept to match against
        // lit, while neighbours hold node indices.
        n.item = int(i);
        n.rect = item.rect;
        n.centerX = (item.rect.left + item.rect.right) / 2;
        n.centerY = (item.rect.top + item.rect.bottom) / 2;
        n.key = item.leftValue == 1001 ? int(win::VK_PRIOR) : item.leftValue == 1002 ? int(win::VK_NEXT) : 0;
        nodes.push_back(n);
    }
    // Links are made in a second pass because each search needs the complete node list.
    for (size_t i = 0; i < nodes.size(); ++i)
        for (int d = 0; d < 4; ++d) nodes[i].neighbours[d] = CursorNeighbour(nodes, i, d);
}

bool CCursor::OnKeyFrom(win::HWND hwnd, const win::POINT* pointer, int key, int lit) {
    if (nodes.empty()) return false;
    // Ordinary nodes have key 0, so a zero key must not enter this search. A match moves to the
    // node and clicks it in one go.
    if (key != 0)
        for (const SCursorNode& n : nodes)
            if (n.key == key) return MoveTo(hwnd, key, n.rect) ? Press(hwnd, key) : false;
    // The position in keys is the command: 0 to 3 are left, up, right and down, numbered as in
    // OnSideOf, 4 confirms and 5 cancels.
    int command = -1;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) {
            command = int(i);
            break;
        }
    if (command == 4) {
        // Return clicks the lit item, also when the pointer rests elsewhere.
        for (const SCursorNode& n : nodes)
            if (lit >= 0 && n.item == lit && !(pointer && win::PtInRect(&n.rect, *pointer)) &&
                !MoveTo(hwnd, key, n.rect))
                return false;
        return Press(hwnd, key);
    }
    if (command == 5) return Cancel(hwnd, key);
    if (command < 0) return false;
    const int d = command;
    // The starting point is the lit item, or failing that the node under the pointer.
    int target = -1;
    for (const SCursorNode& n : nodes)
        if (lit >= 0 && n.item == lit) {
            target = n.neighbours[d];
            break;
        }
    const win::POINT mouse = pointer ? *pointer : win::POINT{-1, -1};
    if (target < 0 && pointer)
        for (const SCursorNode& n : nodes)
            if (win::PtInRect(&n.rect, mouse)) {
                target = n.neighbours[d];
                break;
            }
    // With no starting node, the search runs from the pointer itself, or from (-1, -1) if there is
    // none, to the nearest centre on the requested side.
    if (target < 0) {
        long long best = 0;
        for (size_t j = 0; j < nodes.size(); ++j) {
            const SCursorNode& n = nodes[j];
            if (win::PtInRect(&n.rect, mouse) || !OnSideOf(d, mouse.x, mouse.y, n)) continue;
            const long long dx = n.centerX - mouse.x, dy = n.centerY - mouse.y;
            if (target < 0 || dx * dx + dy * dy < best) target = int(j), best = dx * dx + dy * dy;
        }
    }
    // Last resort: the nearest node in any direction. Since nodes isn't empty, target is a valid
    // index after this loop.
    if (target < 0) {
        long long best = 0;
        for (size_t j = 0; j < nodes.size(); ++j) {
            const long long dx = nodes[j].centerX - mouse.x, dy = nodes[j].centerY - mouse.y;
            if (target < 0 || dx * dx + dy * dy < best) target = int(j), best = dx * dx + dy * dy;
        }
    }
    return MoveTo(hwnd, key, nodes[size_t(target)].rect);
}

std::vector<int> TitlePadPoll(TitlePadPollState& s, double seconds, const TitlePadInput& in) {
    // An axis counts as pushed from 90% of its range: 1000 gives 900. The minimum of 1 keeps a
    // zero range from reading a centred stick as a constant push to the left or up.
    const int t = std::max(1, in.axisRange * 9 / 10);
    int hx = 0, vy = 0;
    if (s.timerX == 0) {
        hx = AxisStep(in.padPresent, in.x, t);
        ArmAxis(hx, s.timerX, s.firstX, in);
    }
    // The timer runs down in the same call that armed it. With a delay of 0.5 and 0.125 seconds
    // per poll, a held stick steps on the first call and again on the fifth.
    RunDown(s.timerX, seconds);
    if (s.timerY == 0) {
        if (in.wheelAvailable && in.wheelDelta > 0) vy = -1;
        else if (in.wheelAvailable && in.wheelDelta < 0) vy = 1;
        else vy = AxisStep(in.padPresent, in.y, t);
        ArmAxis(vy, s.timerY, s.firstY, in);
        // A wheel step leaves no delay behind, so wheel movement in the next poll acts
        // immediately.
        if (in.wheelAvailable && in.wheelDelta != 0) {
            s.timerY = 0;
            s.firstY = true;
        }
    }
    RunDown(s.timerY, seconds);
    // One direction per poll: the axis with the larger deflection wins, and a tie goes to the
    // horizontal one.
    if (hx != 0 && vy != 0) {
        if (std::abs(in.x) < std::abs(in.y)) hx = 0;
        else vy = 0;
    }
    std::vector<int> out;
    if (hx < 0) out.push_back(int(win::VK_LEFT));
    if (hx > 0) out.push_back(int(win::VK_RIGHT));
    if (vy < 0) out.push_back(int(win::VK_UP));
    if (vy > 0) out.push_back(int(win::VK_DOWN));
    if (in.padPressed[0] || in.padPressed[3] || in.keypadEnter) out.push_back(int(win::VK_RETURN));
    if (in.padPressed[1] || in.padPressed[2] || in.backspace || in.space) out.push_back(int(win::VK_ESCAPE));
    if (in.mousePressed[4] || in.padPressed[4] || in.padPressed[6]) out.push_back(int(win::VK_PRIOR));
    if (in.mousePressed[5] || in.padPressed[5] || in.padPressed[7]) out.push_back(int(win::VK_NEXT));
    return out;
}

TitlePadPollState& title_pad_poll_state() { return pad_poll_storage(); }

TitlePadInput ReadTitlePadInput() {
    TitlePadInput in;
    const DIApplication* di = g_DIApplication;
    in.wheelAvailable = shell::is_wheel_available();
    // Without an input device object, everything except wheelAvailable keeps its default.
    if (!di) return in;
    in.padPresent = (di->deviceFlags & kInputPad) != 0;
    in.axisRange = di->padMax;
    in.x = int(di->padState.lX);
    in.y = int(di->padState.lY);
    in.wheelDelta = int(di->mouseState.lZ);
    in.repeatDelay = di->repeatDelay;
    in.repeatInterval = di->repeatInterval;
    for (int b = 0; b < 8; ++b) {
        // Bit 0x80 means the button is down. Requiring it to be clear in the previous state
        // reports a held button once, when it goes down.
        in.padPressed[b] = (di->padState.rgbButtons[b] & 0x80) && !(di->prevPadState.rgbButtons[b] & 0x80);
        in.mousePressed[b] = (di->mouseState.rgbButtons[b] & 0x80) && !(di->prevMouseState.rgbButtons[b] & 0x80);
    }
    auto pressed = [di](unsigned k) { return is_key_newly_pressed(*di, k); };
    in.keypadEnter = pressed(win::DIK_NUMPADENTER);
    in.backspace = pressed(win::DIK_BACK);
    in.space = pressed(win::DIK_SPACE);
    return in;
}

}  // namespace menus
