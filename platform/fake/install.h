// Selecting the fake backends. Tests call Install before the engine creates
// anything; the fakes start from their fixed start state each time.
#pragma once

namespace platform::fake {

enum Family : unsigned {
    kClock = 1u << 0,
    kFiles = 1u << 1,
    kWindow = 1u << 2,     // window, message queue, timers, message boxes
    kSettings = 1u << 3,   // settings store and the scripted machine facts
    kD3D9 = 1u << 4,
    kDSound = 1u << 5,
    kDInput = 1u << 6,
    kGdiPlus = 1u << 7,
    kWinInet = 1u << 8,
    kDShow = 1u << 9,
    kDialogs = 1u << 10,
    kAll = 0xFFFFFFFFu,
};

// Installs (and resets) the fakes of the given families; the others stay real.
void Install(unsigned families = kAll);
// Back to the real backends everywhere; the window table made over the fakes
// is emptied.
void Uninstall();

}  // namespace platform::fake
