// The program's entry: start-up, message loop and shut-down.
#pragma once
#include "platform/win32/types.h"

namespace app {

// Always returns 0.
int WinMain(win::HINSTANCE instance, win::HINSTANCE previous, const char* command_line, int show_command);

}  // namespace app
