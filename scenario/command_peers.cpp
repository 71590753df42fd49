#include "scenario/command_peers.h"

#include "contracts/contract.h"
#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"
#include "scenario/scenario_state.h"
#include "ui/frame_window.h"

namespace scenario {

using foundation::seam_called;

void CommandPeersStandIn::Effect(int, double, double, int, int, int, int, const char*, double, int) {
    seam_called("ScriptEffect");
}
void CommandPeersStandIn::Layer(const char*, const char*, int, int, int, int, int, double, double) {
    seam_called("ScriptLayer");
}
void CommandPeersStandIn::Patch(const char*, const char*, int, int) { seam_called("ScriptPatch"); }
void CommandPeersStandIn::Sprite(const char*, const char*, double, double, const char*, bool) {
    seam_called("ScriptSprite");
}
void CommandPeersStandIn::Rename(const char*, const char*) { seam_called("ScriptRename"); }
void CommandPeersStandIn::Trans(const char*, const char*, float) { seam_called("ScriptTrans"); }
void CommandPeersStandIn::Stand(const char*, int, double, int) { seam_called("ScriptStand"); }
void CommandPeersStandIn::Capture(const char*, const char*, int, double, double) { seam_called("ScriptCapture"); }
void CommandPeersStandIn::Clear(const char*) { seam_called("ScriptClear"); }
void CommandPeersStandIn::Priority(const char*, int) { seam_called("ScriptPriority"); }
bool CommandPeersStandIn::IsExist(const char*, int) {
    seam_called("ScriptIsExist");
    return false;
}

void CommandPeersStandIn::PlayMusic(int, uint32_t, int) { seam_called("ScriptPlayMusic"); }
void CommandPeersStandIn::StopMusic() { seam_called("ScriptStopMusic"); }
void CommandPeersStandIn::PlaySound(const char*, const char*, int, uint32_t) { seam_called("ScriptPlaySound"); }
void CommandPeersStandIn::StopSound(const char*) { seam_called("ScriptStopSound"); }
void CommandPeersStandIn::FadeSound(const char*, int, double) { seam_called("ScriptFadeSound"); }
void CommandPeersStandIn::Volume(int, double) { seam_called("ScriptVolume"); }

bool CommandPeersStandIn::PlayVoice(const char*) {
    seam_called("ScriptPlayVoice");
    return false;
}
void CommandPeersStandIn::StopVoice() { seam_called("ScriptStopVoice"); }
double CommandPeersStandIn::GetVoiceTime(const char*) {
    seam_called("ScriptGetVoiceTime");
    return 0;
}
bool CommandPeersStandIn::IsOncePlayVoice(const char*) {
    seam_called("ScriptIsOncePlayVoice");
    return false;
}
int CommandPeersStandIn::GetVoiceVolume(const char*) {
    seam_called("ScriptGetVoiceVolume");
    return 0;
}
void CommandPeersStandIn::FadeVoice(int, double) { seam_called("ScriptFadeVoice"); }
bool CommandPeersStandIn::FirstVoicePlaying() { return false; }
void CommandPeersStandIn::MarkVoiceNewPage() { seam_called("MarkVoiceNewPage"); }

bool CommandPeersStandIn::PlayMovie(const char*) {
    seam_called("ScriptPlayMovie");
    return false;
}
bool CommandPeersStandIn::WaitMovie() {
    seam_called("ScriptWaitMovie");
    return false;
}
void CommandPeersStandIn::StopMovie() { seam_called("ScriptStopMovie"); }

int CommandPeersStandIn::Random(int a, int) {
    seam_called("ScriptRandom");
    return a;
}
float CommandPeersStandIn::FRandom(float a, float) {
    seam_called("ScriptFRandom");
    return a;
}
void CommandPeersStandIn::ClearLot() { seam_called("ScriptClearLot"); }
void CommandPeersStandIn::SetLot(int, int) { seam_called("ScriptSetLot"); }
int CommandPeersStandIn::TotalLot() {
    seam_called("ScriptTotalLot");
    return 0;
}
int CommandPeersStandIn::GetLot() {
    seam_called("ScriptGetLot");
    return -1;
}

void CommandPeersStandIn::MarkRead(const char*, int, bool) { seam_called("MarkRead"); }
bool CommandPeersStandIn::LastTextRead() {
    seam_called("LastTextRead");
    return false;
}
bool CommandPeersStandIn::BacklogAcceptsPages() { return false; }
void CommandPeersStandIn::BacklogSpeaker(const char*) { seam_called("BacklogSpeaker"); }
void CommandPeersStandIn::BacklogLine(const char*) { seam_called("BacklogLine"); }
void CommandPeersStandIn::BacklogFont() { seam_called("BacklogFont"); }
int CommandPeersStandIn::BacklogPageCount() { return 0; }
void CommandPeersStandIn::DumpBacklog() { seam_called("DumpBacklog"); }
void CommandPeersStandIn::RefreshButtonBar() { seam_called("RefreshButtonBar"); }

// Until the choice decisions are recorded for the replay, a decision only
// hands its row and item value to the script ("Result", "Code") and closes
// the window.
int CommandPeersStandIn::ChoiceWindowCallback(CFrameWindow* window, int event, intptr_t argument) {
    if (event != CFrameWindow::kEvDecide) return 0;
    seam_called("ChoiceWindowCallback (decision record)");
    const int row = argument >= 0 ? int(argument) : (window ? window->cursor : -1);
    int code = row;
    if (window && row >= 0 && row < window->item_count()) code = window->items[size_t(row)]->id;
    contracts::scenario().SetScriptVariable("Result", row);
    contracts::scenario().SetScriptVariable("Code", code);
    scenario_state().choiceOpen = false;
    CFrameWindow::Delete(window);
    return 1;
}

namespace {
CommandPeers& stand_in() {
    static CommandPeersStandIn s;
    return s;
}
contracts::ContractSwitch<CommandPeers, stand_in> g_peers;
}  // namespace

CommandPeers& command_peers() { return g_peers.get(); }
void install_command_peers(CommandPeers* peers) { g_peers.set(peers); }

}  // namespace scenario
