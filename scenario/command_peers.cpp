#include "scenario/command_peers.h"

#include "contracts/contract.h"
#include "contracts/scenario.h"
#include "foundation/system/seam_log.h"
#include "scenario/scenario_state.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/picture_commands.h"
#include "scenario/scenario_services.h"
#include "scenario/script_variables.h"
#include "ui/frame_window.h"

namespace scenario {

using foundation::seam_called;

// The picture calls from here to Priority keep no state and pass their arguments on unchanged, so
// a change of meaning or default belongs in the called function, not here.
void CommandPeersStandIn::Effect(int kind, double x, double y, int alpha, int red, int green, int blue,
                                 const char* name, double time, int curve) {
    QueueEffect(kind, x, y, alpha, red, green, blue, name, time, curve);
}
void CommandPeersStandIn::Layer(const char* file, const char* layer, int alpha, int red, int green, int blue,
                                int mode, double sx, double sy) {
    ShowLayer(file, layer, alpha, red, green, blue, mode, sx, sy);
}
void CommandPeersStandIn::Patch(const char* file, const char* layer, int x, int y) { PatchLayer(file, layer, x, y); }
void CommandPeersStandIn::Sprite(const char* file, const char* name, double x, double y, const char* animation,
                                 bool loop) {
    ShowSprite(file, name, x, y, animation, loop);
}
void CommandPeersStandIn::Rename(const char* layer, const char* new_name) { RenameEntry(layer, new_name); }
void CommandPeersStandIn::Trans(const char* layer, const char* rule, float time) { SetTransition(layer, rule, time); }
void CommandPeersStandIn::Stand(const char* name, int position, double time, int mode) {
    ShowStand(name, position, time, mode);
}
void CommandPeersStandIn::Capture(const char* layer, const char* file, int mode, double scale, double time) {
    CaptureScene(layer, file, mode, scale, time);
}
void CommandPeersStandIn::Clear(const char* layer) { ClearScene(layer); }
void CommandPeersStandIn::Priority(const char* layer, int priority) { SetEntryPriority(layer, priority); }
// Answers false for any name and kind, so a script that asks takes its branch for a missing entry.
bool CommandPeersStandIn::IsExist(const char*, int) {
    seam_called("ScriptIsExist");
    return false;
}

// The sound calls drop their arguments and only log. Nothing is remembered, so a later StopSound
// or FadeSound has no name to look up.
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
// Answers without a log entry, unlike the voice calls before it.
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

// Gives back the first bound, so the result is the same on each call: Random(3, 9) is 3. The
// second bound is ignored, and FRandom works alike.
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
// SetLot keeps no entry, which is why TotalLot stays 0 and the draw answers -1.
int CommandPeersStandIn::GetLot() {
    seam_called("ScriptGetLot");
    return -1;
}

// The read marks are the engine's own (script_variables.cpp).
void CommandPeersStandIn::MarkRead(const char* script, int page, bool read) { scenario::MarkRead(script, page, read); }
bool CommandPeersStandIn::LastTextRead() { return !LastTextUnread(); }
// Together with a page count of 0 this describes a backlog that takes nothing and holds nothing.
// An override that accepts pages should also replace BacklogPageCount, or the two answers
// disagree.
bool CommandPeersStandIn::BacklogAcceptsPages() { return false; }
void CommandPeersStandIn::BacklogSpeaker(const char*) { seam_called("BacklogSpeaker"); }
void CommandPeersStandIn::BacklogLine(const char*) { seam_called("BacklogLine"); }
void CommandPeersStandIn::BacklogFont() { seam_called("BacklogFont"); }
int CommandPeersStandIn::BacklogPageCount() { return 0; }
void CommandPeersStandIn::DumpBacklog() { seam_called("DumpBacklog"); }
void CommandPeersStandIn::RefreshButtonBar() { seam_called("RefreshButtonBar"); }

// The choice window's decision, cancel and end. The decision takes the item
// the window reports in `argument`; an index outside the items is ignored.
int CommandPeersStandIn::ChoiceWindowCallback(CFrameWindow* window, int event, intptr_t argument) {
    static const char kChoicePage[] = "\x91\x49\x91\xf0";                         // "selection"
    static const char kCancelText[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";  // "cancel"
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    switch (event) {
    case CFrameWindow::kEvDecide: {
        // This check must come before the cast to size_t below, where a negative argument would
        // turn into a huge index. On 0 the window stays open and no variable is changed.
        if (!window || argument < 0 || argument >= window->item_count()) return 0;
        const FrameWindowItem* item = window->items[size_t(argument)];
        // The script name can be null; the choice is then recorded under an empty name instead of
        // passing null on.
        const char* script = GetScriptName(0);
        RecordChosenOption(script ? script : "", s.choiceId, item->id, true);
        // "Result" is the item's position counted from 0 and "Code" is the item's own id: choosing
        // the third item with id 7 gives 2 and 7.
        SetScriptVar("Result", int32_t(argument));
        SetScriptVar("Code", item->id);
        // The pair is read back from the script variables, so both must be set before this line.
        s.choiceHistory.push_back({GetScriptVar("Result"), GetScriptVar("Code")});
        // An item without text leaves neither a speaker nor a line in the backlog.
        if (!item->text.empty()) {
            BacklogSpeaker(kChoicePage);
            BacklogLine(item->text.c_str());
        }
        n.PlayInterfaceSound("se001");
        // The deletion comes after the last use of item, which was taken from this window's list.
        // The window is checked for existence again because other code has run since the event
        // arrived.
        if (CFrameWindow::Exists(window)) CFrameWindow::Delete(window);
        return 1;
    }
    case CFrameWindow::kEvCancel:
        // A choice that may not be cancelled ignores the event: the window stays and the variables
        // keep their values.
        if (!s.choiceCancelable) return 0;
        SetScriptVar("Result", -1);
        SetScriptVar("Code", -1);
        // A decision stores a position of 0 or more, so a first value of -1 marks a cancelled
        // choice in the history.
        s.choiceHistory.push_back({-1, -1});
        BacklogSpeaker(kChoicePage);
        BacklogLine(kCancelText);
        n.PlayInterfaceSound("se002");
        if (CFrameWindow::Exists(window)) CFrameWindow::Delete(window);
        s.wheelAccumulator = wheel_rest_value();
        n.RefreshInput();
        return 1;
    // Only this event clears choiceOpen; decision and cancel leave the flag alone. The speaker
    // name and the line count of the current window are reset here too, so they do not carry over
    // from before the choice.
    case CFrameWindow::kEvDestroy:
        s.choiceOpen = false;
        current_window().line_count = -1;
        s.wheelAccumulator = wheel_rest_value();
        n.RefreshInput();
        message_window().speakerName.clear();
        return 0;
    default:
        return 0;
    }
}

namespace {
// The object is built at the first call, so it does not depend on the order in which static
// objects of other files are set up.
CommandPeers& stand_in() {
    static CommandPeersStandIn s;
    return s;
}
contracts::ContractSwitch<CommandPeers, stand_in> g_peers;
}  // namespace

CommandPeers& command_peers() { return g_peers.get(); }
// Only the pointer is handed over, so the object must live until another one or nullptr is
// installed.
void install_command_peers(CommandPeers* peers) { g_peers.set(peers); }

}  // namespace scenario
