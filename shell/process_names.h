// The names of the processes of the process list (process.h) that more
// than one subsystem looks for, in one place.
#pragma once

namespace process_names {

// The scenario engine's script process.
inline constexpr const char kScript[] = "Script";
// The in-game system menu.
inline constexpr const char kSystemMenu[] = "SystemMenu";
// The battle and the camp (scene-framework modes).
inline constexpr const char kBattle[] = "Battle";
inline constexpr const char kCamp[] = "Camp";
// The title screen; the main window hands it the load key.
inline constexpr const char kTitle[] = "Title";

}  // namespace process_names
