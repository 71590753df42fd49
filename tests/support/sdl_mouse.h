// The SDL events a player's mouse makes: a move, or a left-button press or
// release, at window pixel (x, y) of the window with SDL id `window`.
#pragma once
#include <SDL.h>

namespace testsupport {

inline SDL_Event MouseEvent(Uint32 window, Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// Queues the event as SDL's own input would.
inline void PushMouseEvent(Uint32 window, Uint32 type, int x, int y) {
    SDL_Event e = MouseEvent(window, type, x, y);
    SDL_PushEvent(&e);
}

}  // namespace testsupport
