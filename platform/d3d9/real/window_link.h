// How the Direct3D backend finds the SDL window behind an HWND: the window
// layer's own look-up unless a resolver is installed (tests). For an HWND no
// one knows, the backend renders into its own hidden window.
#pragma once
#include "platform/win32/types.h"

struct SDL_Window;

namespace win::backend {

using SdlWindowResolver = SDL_Window* (*)(HWND window);
void SetSdlWindowResolver(SdlWindowResolver resolver);
SDL_Window* ResolveSdlWindow(HWND window);

}  // namespace win::backend
