// The hardware cursor as an SDL colour cursor.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/debug.h"
#include "platform/d3d9/real/gl_context.h"
#include "platform/d3d9/real/gl_device.h"
#include "platform/d3d9/real/gl_translate.h"

namespace win::d3d9gl {

using namespace win::d3d9core;
using namespace gl_translate;

// Does nothing until the changed flag is set, then hands the cursor state to SDL: a visible image
// becomes the current cursor first, and showing or hiding comes after it.
void GLDevice::DoCursorChanged() {
    if (!cursor_.changed) return;
    cursor_.changed = false;
    if (cursor_.has_image && cursor_.visible) {
        SDL_Surface* s = SDL_CreateRGBSurfaceFrom(cursor_.argb.data(), int(cursor_.width), int(cursor_.height), 32,
                                                  int(cursor_.width * 4), 0x00FF0000, 0x0000FF00, 0x000000FF,
                                                  0xFF000000);
        if (s) {
            SDL_Cursor* c = SDL_CreateColorCursor(s, int(cursor_.hot_x), int(cursor_.hot_y));
            // The surface only borrows the pixels of cursor_.argb and the SDL cursor keeps its own
            // copy, so the surface can go at once.
            SDL_FreeSurface(s);
            if (c) {
                SDL_SetCursor(c);
                // Freed only after the new cursor is set: SDL falls back to its default cursor
                // when the current one is freed.
                if (sdl_cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(sdl_cursor_));
                sdl_cursor_ = c;
            }
        }
    }
    if (cursor_.visible) {
        SDL_ShowCursor(SDL_ENABLE);
    } else if (sdl_cursor_ && SDL_GetCursor() == static_cast<SDL_Cursor*>(sdl_cursor_)) {
        // Hiding the device cursor leaves a system arrow set since then alone.
        SDL_ShowCursor(SDL_DISABLE);
    }
}

}  // namespace win::d3d9gl
