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
// Initialises SDL's video and event subsystems once; false (logged) when that fails.
bool EnsureVideo();
// Called on the main thread for each SDL event before it is translated.
// Returns an id for RemoveEventListener.
int AddEventListener(std::function<void(const SDL_Event&)> listener);
void RemoveEventListener(int id);

}  // namespace win::backend::sdl
