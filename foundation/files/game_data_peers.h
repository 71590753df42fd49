// What the game-data layer uses of the subsystems above it: the scenario
// engine (script data, resume data, scripts and variables), the party data,
// the menus' progress data and the message boxes of the shell. The upper
// layers answer, and the application installs their answers at start-up
// (app/wiring.cpp); a peer not installed answers through a seam (logged once)
// with the value under which the game goes on. A state reset
// ("foundation.game_data_peers") puts every stand-in back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct scenario_save_peer_t {
    // Appends the scenario's variables (part 1 of section 1); false when they cannot be written.
    bool (*write_script_data)(std::vector<uint8_t>& out) = nullptr;
    // Restores the variables from [first, end); *next = the position after them.
    bool (*load_script_data)(const uint8_t* first, const uint8_t* end, const uint8_t** next) = nullptr;
    // The same reading without changing anything: true when the variables read.
    bool (*check_script_data)(const uint8_t* first, const uint8_t* end, const uint8_t** next) = nullptr;
    // Resets the whole game state before a load.
    void (*reset_state)() = nullptr;
    // Appends the resume data (section 2) just before a save.
    void (*write_resume_data)(std::vector<uint8_t>& out) = nullptr;
    // The name and label of the script on top of the script stack (empty without one).
    void (*top_script)(std::string* name, std::string* label) = nullptr;
    // Starts the script (its checked path, path key 12) at the entry and calls
    // its "load_init" when it has one; false when it did not start.
    bool (*start_script)(const char* script, const char* entry) = nullptr;
    // Whether the script file (its checked path) is one a start can run:
    // it defines the entry functions a start calls.
    bool (*script_can_start)(const char* script) = nullptr;
    // Resumes from section 2.
    void (*resume)(const uint8_t* data, size_t size) = nullptr;
    // Whether resume would take section 2 (nothing changes).
    bool (*check_resume_data)(const uint8_t* data, size_t size) = nullptr;
    // Parses script data into a table of variables (8 bytes each).
    bool (*parse_variables)(const uint8_t* data, size_t size, std::map<std::string, uint64_t>* variables) = nullptr;
    void (*set_variable)(const char* name, uint64_t value) = nullptr;
    // After an auto save: drop the slot's thumbnail and take one later.
    void (*auto_slot_saved)(int slot) = nullptr;
    // After a normal save: save the thumbnail from the current snapshot.
    bool (*slot_saved)(int slot) = nullptr;
};

struct party_save_peer_t {
    // Appends the party in its save form.
    bool (*write)(std::vector<uint8_t>& out) = nullptr;
    // Reads the party from *pos (up to end), replaces it and advances *pos past it.
    bool (*load)(const uint8_t** pos, const uint8_t* end) = nullptr;
    // The same reading without replacing the party: true when load would read it.
    bool (*check)(const uint8_t** pos, const uint8_t* end) = nullptr;
};

struct progress_save_peer_t {
    bool (*write)(std::vector<uint8_t>& out) = nullptr;
    bool (*read)(const uint8_t** pos, const uint8_t* end) = nullptr;
    // The same reading without replacing anything.
    bool (*check)(const uint8_t** pos, const uint8_t* end) = nullptr;
};

struct save_dialog_peer_t {
    // A message box owned by the main window inside the dialog-box mode; gives the button (IDOK ...).
    int (*message_box)(const char* text, const char* caption, win::UINT type) = nullptr;
};

// Unset members keep their stand-in.
void install_scenario_save_peer(const scenario_save_peer_t& peer);
void install_party_save_peer(const party_save_peer_t& peer);
void install_progress_save_peer(const progress_save_peer_t& peer);
void install_save_dialog_peer(const save_dialog_peer_t& peer);

const scenario_save_peer_t& scenario_save_peer();
const party_save_peer_t& party_save_peer();
const progress_save_peer_t& progress_save_peer();
const save_dialog_peer_t& save_dialog_peer();
