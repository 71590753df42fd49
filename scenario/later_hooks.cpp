#include "scenario/later_hooks.h"

#include "foundation/system/seam_log.h"
#include "scenario/link_selection.h"
#include "scenario/message_draw.h"
#include "scenario/neighbours.h"
#include "scenario/text_commands.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/skip_auto.h"

namespace scenario {

using foundation::seam_called;

void LaterPartsStandIn::LoadWaitMarkIfMissing() { LoadWaitMark(); }
bool LaterPartsStandIn::PrepareMessageTexture() { return scenario::PrepareMessageTexture(); }
void LaterPartsStandIn::HideMessageWindows(bool fade) { scenario::HideMessageWindows(!fade); }
void LaterPartsStandIn::ShowMessageWindow(bool fade) { scenario::ShowMessageWindow(!fade); }
void LaterPartsStandIn::ShowMessageWindowNow() { scenario::ShowMessageWindowNow(); }
void LaterPartsStandIn::SetWaitMarkShown(bool shown) { SetWaitMarkWaiting(shown); }
void LaterPartsStandIn::ResetWaitMarkOptions() { ResetWaitMarkDefaults(); }
void LaterPartsStandIn::RebuildMessageLayoutIfDirty() { seam_called("RebuildMessageLayoutIfDirty"); }

bool LaterPartsStandIn::AllTextEventsFired() { return scenario::AllTextEventsFired(); }
void LaterPartsStandIn::FireAllTextEventsNow() { MakeTextEventsDue(); }
void LaterPartsStandIn::AdvancePageClock(double seconds) { text_queue().now += seconds; }
bool LaterPartsStandIn::TextEventsPending() { return !scenario::AllTextEventsFired(); }
void LaterPartsStandIn::FireDueTextEvents() { scenario::FireDueTextEvents(); }
void LaterPartsStandIn::ResetTextEvents() { ResetTextQueue(); }

void LaterPartsStandIn::ToggleSkip() { scenario::ToggleSkip(); }
bool LaterPartsStandIn::ComputeSkipActive() { return scenario::ComputeSkipActive(); }
void LaterPartsStandIn::BeginModeIndicator() { scenario::BeginModeIndicator(); }

bool LaterPartsStandIn::BacklogViewOpen() { return false; }
void LaterPartsStandIn::CloseBacklogView() { seam_called("CloseBacklogView"); }
bool LaterPartsStandIn::BacklogViewInput(double) {
    seam_called("BacklogViewInput");
    return false;
}
bool LaterPartsStandIn::ButtonBarInput(double) {
    seam_called("ButtonBarInput");
    return false;
}
void LaterPartsStandIn::UpdateButtonBarFade(double) { seam_called("UpdateButtonBarFade"); }
void LaterPartsStandIn::MoveCursorOffButtonBar() { seam_called("MoveCursorOffButtonBar"); }
void LaterPartsStandIn::HandPageToBacklog() { seam_called("HandPageToBacklog"); }
void LaterPartsStandIn::ResetBacklog() { seam_called("ResetBacklog"); }

int LaterPartsStandIn::LinkEntryCount() { return int(link_entries().size()); }
void LaterPartsStandIn::DecideHoveredLink() { scenario::DecideHoveredLink(); }
void LaterPartsStandIn::CancelLinkSelection() { scenario::CancelLinkSelection(); }
void LaterPartsStandIn::MoveLinkCursor(unsigned virtual_key) { scenario::MoveLinkCursor(virtual_key); }
void LaterPartsStandIn::HoverLink(int x, int y) { HoverLinkAt(x, y); }

void LaterPartsStandIn::StopVoices() { seam_called("StopVoices"); }
bool LaterPartsStandIn::AnyVoicePlaying() { return false; }
void LaterPartsStandIn::StopLoopingSounds() { seam_called("StopLoopingSounds"); }
void LaterPartsStandIn::RestartLoopingSounds() { seam_called("RestartLoopingSounds"); }
void LaterPartsStandIn::PlayReplayMusic() { seam_called("PlayReplayMusic"); }

bool LaterPartsStandIn::VariableDialogOpen() { return false; }
void LaterPartsStandIn::OpenVariableDialog() { seam_called("OpenVariableDialog"); }
void LaterPartsStandIn::NotifyVariableDialog() { seam_called("NotifyVariableDialog"); }
void LaterPartsStandIn::WriteReadMarksIfChanged() { scenario::WriteReadMarksIfChanged(); }
// The marks belong to the installation: a reset or the end only writes those not on file yet.
void LaterPartsStandIn::ClearReadMarks() {
    foundation::trace_step("ClearReadMarks");
    FlushReadMarks();
}
void LaterPartsStandIn::ClearScriptVariables() {
    foundation::trace_step("ClearScriptVariables");
    ClearScriptVariableStore();
}

void LaterPartsStandIn::AdvanceLayers(double seconds) { UpdateScene(seconds); }
void LaterPartsStandIn::UpdateSceneIdleFlags() { CheckSceneSettled(); }
void LaterPartsStandIn::ReleaseScene(bool completely) {
    // A battle or the camp leaves its last frame in a layer of the scene, so
    // the scene stays for their return; any other mode takes the scene away.
    live_capture() = LiveCapture{};
    if (completely) {
        RemoveSceneEntries(nullptr);
        last_layer_name() = "BG";
    }
}
void LaterPartsStandIn::DrawScene() {
    DrawScenarioScene();
    seam_called("DrawScene: backlog, buttons, balloon");
    DrawMessageWindows();
}
void LaterPartsStandIn::ClearCommandWaitState() { seam_called("ClearCommandWaitState"); }
void LaterPartsStandIn::TakeSaveSnapshotIfRequested() { TakeSaveSnapshotIfDue(); }
void LaterPartsStandIn::RegisterFindFunctions() { seam_called("RegisterFindFunctions"); }
// A link moved under the cursor (or away from it): the hover follows.
void LaterPartsStandIn::SceneSpriteMoved(const char*) {
    win::POINT cursor{0, 0};
    if (scenario_state().linkActive && neighbours().CursorClientPosition(&cursor)) HoverLinkAt(cursor.x, cursor.y);
}
void LaterPartsStandIn::ReloadSystemSaveVariables() { seam_called("ReloadSystemSaveVariables"); }


namespace {
LaterParts& later_parts_stand_in() {
    static LaterPartsStandIn s;
    return s;
}
contracts::ContractSwitch<LaterParts, later_parts_stand_in> g_later;
}  // namespace

LaterParts& later() { return g_later.get(); }
void install_later_parts(LaterParts* parts) { g_later.set(parts); }

}  // namespace scenario
