// How the Direct3D backend finds the SDL window behind an HWND. The window
// layer installs its resolver; without one (or for an HWND it does not know)
// the backend renders into its own hidden window.
#pragma once
#include "platform/win32/types.h"

struct SDL_Window;

namespace win::backend {

using SdlWindowResolver = SDL_Window* (*)(HWND window);
void SetSdlWindowResolver(SdlWindowResolver resolver);
SDL_Window* ResolveSdlWindow(HWND window);

}  // namespace win::backend
