// Input scripted for tests: the environment variable ORVEN4_INPUT names a
// text file whose lines say what the person does at which presented frame:
//
//   FRAME KEY          a key pressed (its name: "Return", "Down", "Escape", "A", "F6")
//   FRAME tap KEY      a key pressed and released at once (a tap shorter than a frame)
//   FRAME press KEY    a key pressed and held ...
//   FRAME release KEY  ... until it is released
//   FRAME click X Y    a left click at (X, Y) of the window's client area
//   FRAME rclick X Y   the same with the right button
//   FRAME point X Y    the pointer moves to (X, Y), no button
//   FRAME hold X Y     the pointer moves to (X, Y) and the left button is
//                      pressed there and held ...
//   FRAME letgo        ... until it is let go where the pointer then is
//   FRAME wheel N      N wheel steps (positive away from the person)
//   FRAME close        the window system asks to close the window (its close
//                      box, or a window manager's own Alt+F4)
//   FRAME move X Y     the window system moves the window to (X, Y) of the screen
//
// Blank lines and lines starting with '#' are left alone. Each event is fed
// to the window system as the keyboard or mouse would give it, right after
// frame FRAME (counted from 1 among the presented frames, as ORVEN4_CAPTURE
// counts) has been presented, so frame FRAME + 1 is the first to see it; a
// key goes up again after the next presented frame (a tapped key at once,
// a pressed one at its release line). A click moves the
// pointer there after frame FRAME, presses the button after FRAME + 1 (so the
// frame between sees the pointer over its target, as a hand would) and
// releases it after FRAME + 2. The script never ends the program
// (ORVEN4_CAPTURE or a signal does).
#pragma once
#include <string>
#include <vector>

#include "platform/win32/window.h"

namespace app {

struct ScriptedInput {
    int frame = 0;
    win::TestInputEvent event;  // the press (key_down, button_down), a release, the move, wheel or close
    // How a key press goes up again: after the next frame, at once (a tap),
    // or by a line of its own.
    enum class Release { next_frame, at_once, by_line } release = Release::next_frame;
};

// The entries of a script's text, ordered by frame (lines of one frame keep
// their order); lines that do not read are left out, each with one log line
// naming its number.
std::vector<ScriptedInput> parse_input_script(const std::string& text);

// Whether ORVEN4_INPUT names a script with entries (read once; a file that
// cannot be read is logged).
bool input_script_requested();

// Called after each presented frame: counts it and feeds the events due.
void feed_scripted_input();

}  // namespace app
