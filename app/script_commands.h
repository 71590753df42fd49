// The script functions of the main window's commands: the settings dialog,
// loading and saving a slot, the save and load screens. Their bindings (bindings/*.pkg) are handed to the
// script host by install_script_bindings (app/wiring.cpp calls it).
#pragma once

namespace app {

// Hands the bindings of these functions to the script host; before the first
// script state is opened.
void install_script_bindings();

// _OpenConfig: opens the settings dialog at its sound tab (the dialogs'
// contract). _LoadGameFile and _SaveGameFile: load or save a slot (-1: the
// newest automatic slot for loading; mode < 0, 0, > 0 as the window's command
// wants it), through the menus' contract.
void script_open_config();
void script_load_game_file(int slot, int mode);
void script_save_game_file(int slot, int mode);
// _SaveMenu and _LoadMenu: open the save or load screen as the script's own
// (closed by a save, a load or a reset; force_switch shows the save/load
// switch even where the other side is not allowed).
bool script_save_menu(bool force_switch);
bool script_load_menu();

}  // namespace app
