#include "app/save_peers.h"

#include "battle/party_data.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/values/value_tree.h"
#include "platform/win32/message_box.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

void InstallSavePeers() {
    party_save_peer_t party;
    party.write = [](std::vector<uint8_t>& out) { return ronsel::user_dat_t::write(out); };
    party.load = [](const uint8_t** pos, const uint8_t* end) {
        // The party's save form is one value tree: its end is where the next part begins.
        const uint8_t* after = *pos;
        ronsel::deserialize_status_t status = ronsel::deserialize_status_t::ok;
        if (*pos < end) ronsel::deserialize(after, end, false, &status);
        bool ok = false;
        ronsel::user_dat_t::load(*pos, after, &ok);
        if (!ok || status != ronsel::deserialize_status_t::ok) return false;
        *pos = after;
        return true;
    };
    install_party_save_peer(party);

    save_dialog_peer_t dialog;
    dialog.message_box = [](const char* text, const char* caption, win::UINT type) {
        shell::EnableDialogBox(1);
        int answer = win::MessageBoxA(shell::shell_state().main_window, text, caption, type);
        shell::EnableDialogBox(0);
        return answer;
    };
    install_save_dialog_peer(dialog);
}
