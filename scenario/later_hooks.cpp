#include "scenario/later_hooks.h"

#include "foundation/system/seam_log.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"

namespace scenario::later {

using foundation::seam_called;

void LoadWaitMarkIfMissing() { seam_called("LoadWaitMark"); }
bool PrepareMessageTexture() {
    seam_called("PrepareMessageTexture");
    return true;
}
void HideMessageWindows(bool) { seam_called("HideMessageWindows"); }
void ShowMessageWindow(bool) { seam_called("ShowMessageWindow"); }
void ShowMessageWindowNow() { seam_called("ShowMessageWindowNow"); }
void SetWaitMarkShown(bool) { seam_called("SetWaitMarkShown"); }
void ResetWaitMarkOptions() { seam_called("ResetWaitMarkOptions"); }
void RebuildMessageLayoutIfDirty() { seam_called("RebuildMessageLayoutIfDirty"); }

bool AllTextEventsFired() { return true; }
void FireAllTextEventsNow() { seam_called("FireAllTextEventsNow"); }
void AdvancePageClock(double) { seam_called("AdvancePageClock"); }
bool TextEventsPending() { return false; }
void FireDueTextEvents() { seam_called("FireDueTextEvents"); }
void ResetTextEvents() { seam_called("ResetTextEvents"); }

void ToggleSkip() { seam_called("ToggleSkip"); }
bool ComputeSkipActive() {
    seam_called("ComputeSkipActive");
    return scenario_state().skipActive;
}
void BeginModeIndicator() { seam_called("BeginModeIndicator"); }

bool BacklogViewOpen() { return false; }
void CloseBacklogView() { seam_called("CloseBacklogView"); }
bool BacklogViewInput(double) {
    seam_called("BacklogViewInput");
    return false;
}
bool ButtonBarInput(double) {
    seam_called("ButtonBarInput");
    return false;
}
void UpdateButtonBarFade(double) { seam_called("UpdateButtonBarFade"); }
void MoveCursorOffButtonBar() { seam_called("MoveCursorOffButtonBar"); }
void HandPageToBacklog() { seam_called("HandPageToBacklog"); }
void ResetBacklog() { seam_called("ResetBacklog"); }

int LinkEntryCount() { return 0; }
void DecideHoveredLink() { seam_called("DecideHoveredLink"); }
void CancelLinkSelection() { seam_called("CancelLinkSelection"); }
void MoveLinkCursor(unsigned) { seam_called("MoveLinkCursor"); }
void HoverLink(int, int) { seam_called("HoverLink"); }

void StopVoices() { seam_called("StopVoices"); }
bool AnyVoicePlaying() { return false; }
void StopLoopingSounds() { seam_called("StopLoopingSounds"); }
void RestartLoopingSounds() { seam_called("RestartLoopingSounds"); }
void PlayReplayMusic() { seam_called("PlayReplayMusic"); }

bool VariableDialogOpen() { return false; }
void OpenVariableDialog() { seam_called("OpenVariableDialog"); }
void NotifyVariableDialog() { seam_called("NotifyVariableDialog"); }
void WriteReadMarksIfChanged() { seam_called("WriteReadMarksIfChanged"); }
void ClearReadMarks() { seam_called("ClearReadMarks"); }
void ClearScriptVariables() { seam_called("ClearScriptVariables"); }

void AdvanceLayers(double seconds) { UpdateScene(seconds); }
void UpdateSceneIdleFlags() { seam_called("UpdateSceneIdleFlags"); }
void ReleaseScene(bool completely) {
    // A battle or the camp leaves its last frame in a layer of the scene, so
    // the scene stays for their return; any other mode takes the scene away.
    live_capture() = LiveCapture{};
    if (completely) {
        RemoveSceneEntries(nullptr);
        last_layer_name() = "BG";
    }
}
void DrawScene() {
    DrawScenarioScene();
    seam_called("DrawScene: backlog, message windows, buttons, balloon, wait mark");
}
void ClearCommandWaitState() { seam_called("ClearCommandWaitState"); }
void TakeSaveSnapshotIfRequested() { seam_called("TakeSaveSnapshotIfRequested"); }
void RegisterFindFunctions() { seam_called("RegisterFindFunctions"); }
void SceneSpriteMoved(const char*) { seam_called("SceneSpriteMoved (click-link hover)"); }
void ReloadSystemSaveVariables() { seam_called("ReloadSystemSaveVariables"); }

}  // namespace scenario::later
