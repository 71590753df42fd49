// The settings dialog over the running game (dialog 163): five pages on the
// tab control 1067, each a child dialog made when its tab is selected and
// destroyed when another is; every page edits the game settings in memory at
// once and stores its own values when it is destroyed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"

namespace shell {

inline constexpr int kSettingsTab = 1067;
// The window-menu commands of the pages, in no particular order.
inline constexpr int kCmdSystemInfoPage = 41011;
inline constexpr int kCmdSoundPage = 41012;
inline constexpr int kCmdMessagePage = 41013;
inline constexpr int kCmdOtherPage = 41014;
inline constexpr int kCmdVoicePage = 41015;
// Posted to the main window after the dialog closed: the running mode takes
// it as the sign that settings may have changed.
inline constexpr win::UINT kMsgSettingsClosed = 0x400 + 22;

// What the pages need of the layers above the shell (the scenario engine's
// text speed, message window and character voices); the application
// installs them at start-up. An unset hook does nothing and answers 0.
// One character row of the voice page, as the scenario engine's voice table has it.
struct VoicePageRow {
    int id = 0;          // the row's check box
    bool secret = false; // shown as "？？？" until the character's "voice" value exists
    bool female = false;
    std::string value_name;  // the value in section "voice"
    std::string sample;      // a voice of the character, may be empty
};

struct SettingsPageHooks {
    double (*text_seconds_per_character)() = nullptr;
    void (*refresh_message_window_colour)() = nullptr;
    void (*message_font_changed)() = nullptr;
    void (*set_character_voice)(int id, int volume, bool on) = nullptr;
    uint32_t (*character_voice_state)(int row) = nullptr;
    // The character's last played voice; false when none is known.
    bool (*last_voice_of_character)(int row, std::string* name) = nullptr;
    std::vector<VoicePageRow> (*voice_rows)() = nullptr;
    // Draws the game screen once at once (a frame step without input).
    void (*redraw_game_screen)() = nullptr;
    // The player switched the scenario's effects ("AdvEffectEnable") on or off.
    void (*effects_setting_changed)(bool on) = nullptr;
};
void install_settings_page_hooks(const SettingsPageHooks& hooks);
const SettingsPageHooks& settings_page_hooks();

// The selected tab, kept between openings (0 at start).
int& last_settings_tab();
// The command of a tab index (0..4), 0 for none; the tab of a command, -1 for none.
int settings_tab_command(int index);
int settings_tab_of_command(int command);

// Makes the page of `command` inside `dialog`; null for a command of no page.
win::Dialog* create_settings_page(win::Dialog& dialog, int command);

// The modal dialog over the main window, at the page of `command` (any other
// number: the last tab); the game is paused meanwhile.
void open_settings_dialog(int command);

// The reset question of every page; true on Yes.
bool confirm_page_reset(win::Dialog& page);

// The unsigned number an edit box starts with (leading blanks skipped, held
// to 1000000); false when it starts with none.
bool box_number(const std::string& text, int* out);
// A "main" value stored against its default (store_setting_dword).
void store_main_value(const char* name, int32_t value, win::DWORD default_value);

// Help texts of a page (UTF-8 here), attached to its controls.
struct PageHelp {
    int id;
    const char* utf8;
};
void attach_page_help(win::Dialog& page, const PageHelp* help, size_t count);

// A combo box's drop-down is widened to its widest line (4 dialog units per
// CP932 byte, the dialog font's average half-width character) plus a scroll
// bar when it is narrower; returns the resulting width in dialog units.
int fit_combo_drop_width(win::Dialog& page, int id);

class SettingsDialogController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM command) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
    void OnNotify(win::Dialog& d, int id, int code) override;
    void OnClose(win::Dialog& d) override;

    win::Dialog* page() const { return page_; }

private:
    void Show(win::Dialog& d, int index);
    win::Dialog* page_ = nullptr;
};

// Page 145: cursor, help balloons, disguises, texture filters, effects.
class OtherPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    void OnScroll(win::Dialog& page, int id, int code, int pos) override;
    void OnDestroy(win::Dialog& page) override;
};

// The label texts of page 145 (CP932).
std::string cursor_speed_label(int cursor_speed);
std::string balloon_time_label(int balloon_time_ms);

// Fills a texture-filter list with the entries the device's filter
// capabilities allow (`minification` picks the MINF or MAGF bits) and selects
// the entry of `value`.
void fill_texture_filter_list(win::Dialog& page, int id, win::DWORD filter_caps, win::DWORD max_anisotropy,
                              bool minification, int value);

}  // namespace shell
