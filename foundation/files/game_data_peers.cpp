#include "foundation/files/game_data_peers.h"

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/message_box.h"

namespace {

// Stand-ins: the game goes on with nothing saved or restored by the missing part.
scenario_save_peer_t scenario_stand_in() {
    scenario_save_peer_t p;
    // Appends nothing and reports success, so a save goes on with an empty scenario part.
    p.write_script_data = [](std::vector<uint8_t>&) {
        foundation::seam_called("SaveScriptData");
        return true;
    };
    // Sets the next position to the first one: no bytes are consumed, which matches a writer that
    // appended none, and the caller reads on from the same place.
    p.load_script_data = [](const uint8_t* first, const uint8_t*, const uint8_t** next) {
        foundation::seam_called("LoadScriptData");
        *next = first;
        return true;
    };
    p.check_script_data = [](const uint8_t* first, const uint8_t*, const uint8_t** next) {
        foundation::seam_called("CheckScriptData");
        *next = first;
        return true;
    };
    p.reset_state = [] { foundation::seam_called("ResetScenarioState"); };
    p.write_resume_data = [](std::vector<uint8_t>&) { foundation::seam_called("SaveResumeData"); };
    // Both strings are emptied, the agreed answer for "no script", so old content of the caller's
    // strings cannot pass for a script name. Both pointers must be valid.
    p.top_script = [](std::string* name, std::string* label) {
        foundation::seam_called("TopScript");
        name->clear();
        label->clear();
    };
    // False says that no script started, although script_can_start below answers true; a caller
    // has to check this result separately.
    p.start_script = [](const char*, const char*) {
        foundation::seam_called("StartScript");
        return false;
    };
    p.script_can_start = [](const char*) {
        foundation::seam_called("ScriptCanStart");
        return true;
    };
    p.resume = [](const uint8_t*, size_t) { foundation::seam_called("ResumeScenario"); };
    p.check_resume_data = [](const uint8_t*, size_t) {
        foundation::seam_called("CheckResumeData");
        return true;
    };
    // False leaves the caller's map as it was, so its content must not be taken for parsed
    // variables.
    p.parse_variables = [](const uint8_t*, size_t, std::map<std::string, uint64_t>*) {
        foundation::seam_called("ParseScriptVariables");
        return false;
    };
    p.set_variable = [](const char*, uint64_t) { foundation::seam_called("SetScriptVariable"); };
    p.auto_slot_saved = [](int) { foundation::seam_called("OnAutoSlotSaved"); };
    p.slot_saved = [](int) {
        foundation::seam_called("OnSlotSaved");
        return false;
    };
    return p;
}

// The reader and the checker leave *pos where it was and succeed, which fits the writer's zero
// bytes: whatever follows the party is read from the right place.
party_save_peer_t party_stand_in() {
    party_save_peer_t p;
    p.write = [](std::vector<uint8_t>&) {
        foundation::seam_called("WritePartyData");
        return true;
    };
    p.load = [](const uint8_t**, const uint8_t*) {
        foundation::seam_called("LoadPartyData");
        return true;
    };
    p.check = [](const uint8_t**, const uint8_t*) {
        foundation::seam_called("CheckPartyData");
        return true;
    };
    return p;
}

progress_save_peer_t progress_stand_in() {
    progress_save_peer_t p;
    p.write = [](std::vector<uint8_t>&) {
        foundation::seam_called("WriteProgress");
        return true;
    };
    p.read = [](const uint8_t**, const uint8_t*) {
        foundation::seam_called("ReadProgress");
        return true;
    };
    p.check = [](const uint8_t**, const uint8_t*) {
        foundation::seam_called("CheckProgress");
        return true;
    };
    return p;
}

save_dialog_peer_t dialog_stand_in() {
    save_dialog_peer_t p;
    p.message_box = [](const char* text, const char* caption, win::UINT type) {
        foundation::seam_called("SaveMessageBox");
        return win::MessageBoxA(nullptr, text, caption, type);
    };
    return p;
}

// These are filled during static initialisation. An install made from another file's static
// constructor could run earlier and be overwritten here, so installs belong after start-up of the
// statics.
scenario_save_peer_t g_scenario = scenario_stand_in();
party_save_peer_t g_party = party_stand_in();
progress_save_peer_t g_progress = progress_stand_in();
save_dialog_peer_t g_dialog = dialog_stand_in();

template <class F>
void take(F& into, F from) {
    // A null leaves the current entry alone. An install therefore cannot remove an answer given
    // earlier; only the reset does that.
    if (from) into = from;
}

}  // namespace

void install_scenario_save_peer(const scenario_save_peer_t& p) {
    take(g_scenario.write_script_data, p.write_script_data);
    take(g_scenario.load_script_data, p.load_script_data);
    take(g_scenario.check_script_data, p.check_script_data);
    take(g_scenario.reset_state, p.reset_state);
    take(g_scenario.write_resume_data, p.write_resume_data);
    take(g_scenario.top_script, p.top_script);
    take(g_scenario.start_script, p.start_script);
    take(g_scenario.script_can_start, p.script_can_start);
    take(g_scenario.resume, p.resume);
    take(g_scenario.check_resume_data, p.check_resume_data);
    take(g_scenario.parse_variables, p.parse_variables);
    take(g_scenario.set_variable, p.set_variable);
    take(g_scenario.auto_slot_saved, p.auto_slot_saved);
    take(g_scenario.slot_saved, p.slot_saved);
}

void install_party_save_peer(const party_save_peer_t& p) {
    take(g_party.write, p.write);
    take(g_party.load, p.load);
    take(g_party.check, p.check);
}

void install_progress_save_peer(const progress_save_peer_t& p) {
    take(g_progress.write, p.write);
    take(g_progress.read, p.read);
    take(g_progress.check, p.check);
}

void install_save_dialog_peer(const save_dialog_peer_t& p) { take(g_dialog.message_box, p.message_box); }

namespace {
// Every peer back to its stand-in: a run starts unwired.
void reset_game_data_peers() {
    g_scenario = scenario_stand_in();
    g_party = party_stand_in();
    g_progress = progress_stand_in();
    g_dialog = dialog_stand_in();
}
const foundation::StateReset kPeersReset("foundation.game_data_peers", foundation::kFoundationLayer,
                                         reset_game_data_peers);
}  // namespace

// The reference follows later installs and resets; a function pointer copied out of it does not.
const scenario_save_peer_t& scenario_save_peer() { return g_scenario; }
const party_save_peer_t& party_save_peer() { return g_party; }
const progress_save_peer_t& progress_save_peer() { return g_progress; }
const save_dialog_peer_t& save_dialog_peer() { return g_dialog; }
