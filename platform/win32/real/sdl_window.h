// For other real backends (the OpenGL device, input, the dialog host): the SDL
// window behind a window handle, and a look at every SDL event the queue reads.
#pragma once
#include <functional>

#include <SDL.h>

#include "platform/win32/types.h"

namespace win::backend::sdl {

// Null when the handle has no SDL window (or the fake backend is in use).
SDL_Window* WindowOf(HWND hwnd);
HWND HandleOf(Uint32 sdl_window_id);
// The program's window that has the keyboard focus (null: none).
HWND WindowWithKeys();
// A window of the program's own (a dialog's, a message box) took the keys as
// it showed; now that it is gone, `hwnd` (as WindowWithKeys gave it before)
// gets them back. A window manager would do so, but without one nobody does:
// the game would see neither keys nor its pointer, which it reads only while
// its window is active.
void GiveKeysBack(HWND hwnd);
// Initialises SDL's video and event subsystems once; false (logged) when that fails.
bool EnsureVideo();
// On an X display: when the connection to it is lost (the X server ended),
// the program ends at once with a log line and status 1 (EndForLostDisplay)
// instead of letting the X library end it through exit(), whose clean-up
// would run beside the threads still at work. Called after SDL's video starts.
void WatchDisplayConnection();
// Called on the main thread for each SDL event before it is translated.
// Returns an id for RemoveEventListener.
int AddEventListener(std::function<void(const SDL_Event&)> listener);
void RemoveEventListener(int id);
// Called once an OpenGL window or context is made. In a build with AddressSanitizer the
// modules loaded by then (the GL driver among them) stay loaded until the
// process ends: the driver keeps allocations until exit, and once SDL's video
// shuts down and unloads it, the leak check at exit reports them from an
// unknown module that no suppression (tools/sanitize.supp) can name. Kept
// loaded, they stay reachable. Elsewhere it does nothing.
void KeepGraphicsDriverLoaded();
// Sets SDL's OpenGL attributes for the windows and contexts made next: a 4.5
// compatibility context, double-buffered, and no depth or stencil buffer of
// the window's own. The program draws into targets of its own and only copies
// the finished picture to a window; SDL's default 16-bit depth buffer would be
// memory the driver clears and nobody reads (1.1 MiB at 1024x576). Every
// OpenGL window and context is made with these, so each context can draw into
// each window.
void UseProgramGLAttributes();

}  // namespace win::backend::sdl
