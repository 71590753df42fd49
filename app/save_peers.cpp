#include "app/save_peers.h"

#include "contracts/battle.h"
#include "contracts/menus.h"
#include "foundation/files/game_data_peers.h"
#include "platform/win32/message_box.h"
#include "scenario/script_variables.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

void InstallSavePeers() {
    // The party and the progress data are asked of their owners' contracts.
    party_save_peer_t party;
    party.write = [](std::vector<uint8_t>& out) { return contracts::battle().WritePartyData(out); };
    party.load = [](const uint8_t** pos, const uint8_t* end) { return contracts::battle().LoadPartyData(pos, end); };
    party.check = [](const uint8_t** pos, const uint8_t* end) { return contracts::battle().CheckPartyData(pos, end); };
    install_party_save_peer(party);

    progress_save_peer_t progress;
    progress.write = [](std::vector<uint8_t>& out) { return contracts::menus().WriteProgressData(out); };
    progress.read = [](const uint8_t** pos, const uint8_t* end) {
        const uint8_t* next = contracts::menus().ReadProgressData(*pos, end);
        if (!next) return false;
        *pos = next;
        return true;
    };
    progress.check = [](const uint8_t** pos, const uint8_t* end) {
        const uint8_t* next = contracts::menus().CheckProgressData(*pos, end);
        if (!next) return false;
        *pos = next;
        return true;
    };
    install_progress_save_peer(progress);

    save_dialog_peer_t dialog;
    dialog.message_box = [](const char* text, const char* caption, win::UINT type) {
        shell::EnableDialogBox(1);
        int answer = win::MessageBoxA(shell::shell_state().main_window, text, caption, type);
        shell::EnableDialogBox(0);
        return answer;
    };
    install_save_dialog_peer(dialog);

    // The scenario: script data, the replay block and the global flags of the
    // system save, the reset before a load, the saved script's start and the
    // thumbnails of saved slots.
    install_scenario_save_peer(scenario::ScenarioSavePeer());
}
