// The SDL2 input backend's pad identities (and, through sdl_keys.h, its key
// and mouse translation).
#pragma once
#include <SDL.h>

#include "platform/win32/real/sdl_keys.h"
#include "platform/win32/types.h"

namespace win::backend::sdl {

// Model GUID with its last 4 bytes replaced by a hash of (GUID, ordinal among
// attached pads with that GUID, device path): the instance identity of a pad.
GUID PadInstanceGuid(const SDL_JoystickGUID& model, int ordinal, const char* path);
GUID GuidFromSdl(const SDL_JoystickGUID& g);

}  // namespace win::backend::sdl
