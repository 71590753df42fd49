#include "app/wiring.h"

#include "app/save_peers.h"

#include "app/dialogs_service.h"
#include "shell/dialogs/launch_dialog.h"
#include "shell/dialogs/settings_dialog.h"

#include "app/main_window.h"
#include "app/script_commands.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/battle_contract.h"
#include "battle/presentation/choice_point.h"
#include "battle/presentation/comment_area.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "battle/presentation/screen_answers.h"
#include "battle/presentation/system_answers.h"
#include "battle/system/bindings/script_bindings.h"
#include "battle/system/calc/active_table.h"
#include "battle/system/presentation_hooks.h"
#include "camp/camp_contract.h"
#include "contracts/battle.h"
#include "contracts/camp.h"
#include "contracts/dialogs.h"
#include "contracts/effects.h"
#include "contracts/field.h"
#include "app/frame_step.h"
#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "effect/effect_contract.h"
#include "dungeon/bindings/dungeon_functions.h"
#include "dungeon/dungeon_services.h"
#include "field/bindings/field_functions.h"
#include "field/field_contract.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/lua_helpers.h"
#include "media/movie/ds_movie9.h"
#include "media/settings_view.h"
#include "media/sound/sound_names.h"
#include "menus/bindings/quest_functions.h"
#include "menus/bindings/title_functions.h"
#include "menus/menus_contract.h"
#include "platform/win32/windows.h"
#include "rlib/input_tree.h"
#include "rlib/script_context.h"
#include "scenario/bindings/scenario_commands.h"
#include "scenario/built_later_parts.h"
#include "scenario/character_voices.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/scenario_contract.h"
#include "scenario/script_stack.h"
#include "scenario/system_functions.h"
#include "script/lua_message_handler.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/net/update_check.h"
#include "shell/script_services.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

namespace app {

namespace {

// What the window mode needs of the layers above the shell.
void wire_window_mode() {
    shell::WindowModeHooks hooks;
    hooks.disguise_active = [] { return contracts::menus().IsDisguiseActive(); };
    hooks.movie_playing = [] { return IsMoviePlaying(); };
    hooks.close_movie = [] { CloseMovie(); };
    hooks.window_has_menu = [](win::HWND hwnd) { return win::GetMenu(hwnd) != nullptr; };
    hooks.set_window_menu = [](win::HWND, bool attach) { attach_window_menu(attach); };
    hooks.window_menu = [] { return main_window_menu(); };
    shell::install_window_mode_hooks(hooks);
}

// What the settings pages need of the scenario engine: the text speed, the
// message window's colour and font, and the character voices.
void wire_settings_pages() {
    shell::SettingsPageHooks hooks;
    hooks.text_seconds_per_character = [] { return scenario::text_seconds_per_character(); };
    hooks.refresh_message_window_colour = [] { scenario::refresh_message_window_colour(); };
    hooks.message_font_changed = [] { scenario::ApplyMessageFont(); };
    hooks.effects_setting_changed = [](bool on) { scenario::ScriptSetSystemFlag(scenario::kEffectsFlag, on); };
    hooks.set_character_voice = [](int id, int volume, bool on) { scenario::SetCharacterVoice(id, volume, on); };
    hooks.character_voice_state = [](int row) { return scenario::CharacterVoiceWord(row); };
    hooks.last_voice_of_character = [](int row, std::string* name) { return scenario::GetLastVoiceOf(row, name); };
    hooks.voice_rows = [] {
        std::vector<shell::VoicePageRow> rows;
        for (int i = 0; i < scenario::kCharacterVoiceRows && scenario::kCharacterVoiceTable[i].id; ++i) {
            const scenario::CharacterVoiceRow& r = scenario::kCharacterVoiceTable[i];
            rows.push_back({r.id, r.flag != 0, r.female != 0, r.valueName ? r.valueName : "",
                            r.sample ? r.sample : ""});
        }
        return rows;
    };
    hooks.redraw_game_screen = [] { frame_step(0); };
    shell::install_settings_page_hooks(hooks);
}

// What the movie player needs of the window mode: it leaves full screen for a
// movie and comes back after it.
void wire_movie_display() {
    MovieDisplayHooks hooks;
    hooks.full_screen = [] { return shell::shell_state().windowed == 0; };
    hooks.switch_mode = [](int mode) {
        const int before = shell::shell_state().windowed;
        shell::switch_window_mode(mode, nullptr);
        return shell::shell_state().windowed != before;
    };
    SetMovieDisplayHooks(hooks);
}

// A run of the program inside a test wires the subsystems; the next test
// starts from the stand-ins again.
const foundation::StateReset kWiringReset("app.wiring", foundation::kAppLayer, [] { unwire_services(); });

}  // namespace

void wire_script_bindings() {
    shell::install_script_bindings();
    scenario::commands::install_script_bindings();
    install_script_bindings();
    ronsel::battle::install_script_bindings();
    field::install_script_bindings();
    dungeon::install_script_bindings();
    menus::install_script_bindings();
    menus::install_title_script_bindings();
}

void wire_battle_rooms() {
    ronsel::upper_table_hooks_t tables;
    tables.load_effect_table = &ronsel::battle::effect::load_effect_table;
    tables.unload_effect_table = &ronsel::battle::effect::reset_effect_table;
    tables.load_active_table = &ronsel::battle::calculator::load_active_table;
    tables.unload_active_table = &ronsel::battle::calculator::unload_active_table;
    ronsel::install_upper_table_hooks(tables);
    ronsel::battle::install_presentation_hooks(ronsel::battle::presentation::system_answers());
    ronsel::battle::install_battle_screen(&ronsel::battle::presentation::screen_answers());
    ronsel::battle::install_field_screen(&ronsel::battle::presentation::field_screen_answers());
    // The grid choices read the pointer over the 3-D field.
    ronsel::battle::phase::install_choice_pointer(&ronsel::battle::phase::field_pointer());
}

void wire_services() {
    // The media layer reads the game settings; protected script calls get the
    // script host's message handler (the script call stack in their errors).
    set_media_settings_source(&shell::media_settings_view);
    ronsel::lua::set_message_handler_source(&GetLuaMessageHandler);

    // The script functions of the modules (the host registers them in the
    // order of its families).
    wire_script_bindings();

    // The battle's rooms: the data and the system reach up only through these.
    wire_battle_rooms();

    // The contracts of the game subsystems: what is built answers, the rest
    // keeps its stand-in (menus, scene framework, dialogs).
    contracts::install_scenario(&scenario::services());
    contracts::install_battle(&ronsel::battle::services());
    contracts::install_camp(&ronsel::camp::services());
    contracts::install_effects(&effect::services());
    contracts::install_field(&dungeon::services());
    contracts::install_menus(&menus::services());
    contracts::install_dialogs(&dialogs_service());
    // The launcher's settings page runs the update check when automatic updates are turned on.
    shell::set_update_check_hook(shell::run_update_check_for);
    // The scenario's own later parts that are built.
    scenario::install_later_parts(&scenario::built_later_parts());
    // Voices played by name take their speaker's volume from the character voice table.
    ronsel::sound::services_t sound_services;
    sound_services.speaker_voice_level = [](const char* name, int remember) {
        return scenario::SpeakerVoiceVolume(name, remember != 0);
    };
    ronsel::sound::set_services(sound_services);

    // The mode host's reach into the main window.
    ronsel::inputter::set_pointer_source(main_window_pointer);

    // What save files carry of the battle data, the menus and the dialogs.
    InstallSavePeers();

    // The shell's window mode and cursor, and the movie player's reach into
    // the window mode.
    wire_window_mode();
    shell::set_cursor_disguise_query([] { return contracts::menus().IsDisguiseActive(); });
    wire_movie_display();
    wire_settings_pages();
}

void unwire_services() {
    shell::install_settings_page_hooks({});
    SetMovieDisplayHooks({});
    shell::set_cursor_disguise_query(nullptr);
    shell::install_window_mode_hooks({});
    ronsel::inputter::set_pointer_source(nullptr);
    contracts::install_field(nullptr);
    contracts::install_effects(nullptr);
    contracts::install_scenario(nullptr);
    contracts::install_battle(nullptr);
    contracts::install_camp(nullptr);
    contracts::install_menus(nullptr);
    ronsel::battle::install_presentation_hooks({});
    ronsel::battle::install_battle_screen(nullptr);
    ronsel::battle::install_field_screen(nullptr);
    ronsel::battle::phase::install_choice_pointer(nullptr);
    ronsel::install_upper_table_hooks({});
    contracts::install_dialogs(nullptr);
    shell::set_update_check_hook(nullptr);
    scenario::install_later_parts(nullptr);
    ronsel::sound::set_services({});
    ronsel::lua::set_message_handler_source(nullptr);
    set_media_settings_source(nullptr);
}

}  // namespace app
