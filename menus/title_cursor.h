// Keyboard and pad navigation of the title screen. The title is built for
// the mouse, so keys play it by moving the real cursor: arrow keys jump it to
// the neighbouring clickable item, Return clicks, Escape right-clicks, and
// Page Up / Page Down press the page items (left values 1001 and 1002).
// Each clickable item gets a node with its four neighbours, computed once per
// page. A per-frame poll turns the pad stick, pad buttons, extra mouse
// buttons and the wheel into key messages.
#pragma once
#include <vector>

#include "platform/win32/types.h"

namespace menus {

struct SCursorNode {
    int item = -1;  // the item's index in the page's list
    int centerX = 0, centerY = 0;
    win::RECT rect{};
    int key = 0;  // VK_PRIOR, VK_NEXT or 0
    int neighbours[4] = {};  // left, up, right, down
};

class CCursor {
public:
    CCursor();
    virtual ~CCursor() = default;

    // Posts a left click (down and up) to the window.
    virtual bool Press(win::HWND hwnd, int key);
    // Posts a right click.
    virtual bool Cancel(win::HWND hwnd, int key);
    // Sets the cursor on the bottom middle of the rectangle and posts a move there.
    virtual bool MoveTo(win::HWND hwnd, int key, const win::RECT& rect);

    // One node per item of `rects` whose left value is not -1, then the neighbours.
    struct ItemInfo {
        win::RECT rect;
        int leftValue;
    };
    void Rebuild(const std::vector<ItemInfo>& items);
    // An arrow key moves from the node of the lit item `lit` (an item
    // index, -1 for none); with none lit, from the node under `mouse`, or,
    // when the pointer says nothing (`mouse` null: it has not moved since
    // the title took the input), from the screen's top left corner, so the
    // first key lights the first row.
    bool OnKeyFrom(win::HWND hwnd, const win::POINT* mouse, int key, int lit);
    // As the pointer alone says: OnKeyFrom with nothing lit.
    bool OnKey(win::HWND hwnd, win::POINT mouse, int key) { return OnKeyFrom(hwnd, &mouse, key, -1); }

    std::vector<SCursorNode> nodes;
    std::vector<int> keys;
};

// What the poll reads of this frame's input.
struct TitlePadInput {
    bool padPresent = false;
    int axisRange = 0;
    int x = 0, y = 0;
    bool wheelAvailable = false;
    int wheelDelta = 0;
    double repeatDelay = 0, repeatInterval = 0;
    // Newly pressed this frame.
    bool padPressed[8] = {};
    bool mousePressed[8] = {};
    bool keypadEnter = false, backspace = false, space = false;
};

// The poll's state: it lives for the whole run.
struct TitlePadPollState {
    double timerX = 0, timerY = 0;
    bool firstX = true, firstY = true;
};

// The virtual keys this frame's input stands for, in posting order.
std::vector<int> TitlePadPoll(TitlePadPollState& state, double seconds, const TitlePadInput& input);
// The run's poll state.
TitlePadPollState& title_pad_poll_state();
// This frame's input as the poll reads it, from the input object.
TitlePadInput ReadTitlePadInput();

}  // namespace menus
