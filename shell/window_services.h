// What the subsystems ask of the main window: its handle, the characters
// typed into it, the wheel and the pad, and the view of the 1024x576 screen
// in the back buffer. Main thread only.
#pragma once
#include "platform/win32/types.h"

namespace shell {

win::HWND main_window_handle();

// The typed-word buffer: the last 79 characters typed into the main window.
void typed_word_append(char c);
// True when the buffer ends with `word` (ASCII case folded); a match empties
// the buffer. A null word empties it and answers false.
bool typed_word_entered(const char* word);
// The same test; the buffer is emptied on a match only with `clear`.
bool typed_word_ends_with(const char* word, bool clear);

// (is_wheel_available is with the game settings.)
// A pad was opened at start-up.
bool is_pad_available();

// The view scale and rectangle (and nothing else) for a back buffer of that size.
void set_view_size(int width, int height);


}  // namespace shell
