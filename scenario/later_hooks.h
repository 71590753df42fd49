// The scenario engine's own parts that come later (message windows, text
// events, skip and auto, backlog, buttons, links, layers, scene drawing,
// variables and read marks, looping sounds). The frame and the reset call
// them from their final places; until each part lands its hook does nothing
// and says so once in the log.
#pragma once

namespace scenario::later {

// Message windows and the wait mark.
void LoadWaitMarkIfMissing();
bool PrepareMessageTexture();
void HideMessageWindows(bool fade);
void ShowMessageWindow(bool fade);
void ShowMessageWindowNow();
void SetWaitMarkShown(bool shown);
void ResetWaitMarkOptions();
// Rebuilds the message layout when it is marked dirty and replays the pending voice lines.
void RebuildMessageLayoutIfDirty();

// Timed text events of the page.
bool AllTextEventsFired();
void FireAllTextEventsNow();
void AdvancePageClock(double seconds);
bool TextEventsPending();
void FireDueTextEvents();
void ResetTextEvents();

// Skip and auto.
void ToggleSkip();
// The new value of skipActive for this frame.
bool ComputeSkipActive();
void BeginModeIndicator();

// Backlog and its view, the button bar.
bool BacklogViewOpen();
void CloseBacklogView();
// Each returns true when it used the frame's input.
bool BacklogViewInput(double seconds);
bool ButtonBarInput(double seconds);
void UpdateButtonBarFade(double seconds);
void MoveCursorOffButtonBar();
void HandPageToBacklog();
void ResetBacklog();

// Links (choices by clicking marked text).
int LinkEntryCount();
void DecideHoveredLink();
void CancelLinkSelection();
void MoveLinkCursor(unsigned virtual_key);
void HoverLink(int x, int y);

// Voices and looping sounds.
void StopVoices();
bool AnyVoicePlaying();
void StopLoopingSounds();
void RestartLoopingSounds();
void PlayReplayMusic();

// Variables, read marks, the variable dialog.
bool VariableDialogOpen();
void OpenVariableDialog();
void NotifyVariableDialog();
void WriteReadMarksIfChanged();
void ClearReadMarks();
void ClearScriptVariables();

// Layers and the scene.
void AdvanceLayers(double seconds);
void UpdateSceneIdleFlags();
void ReleaseScene(bool completely);
void DrawScene();
void ClearCommandWaitState();
void TakeSaveSnapshotIfRequested();
// "_find_file" and "_find_dir".
void RegisterFindFunctions();
// A scene sprite moved: hover states of click links follow it.
void SceneSpriteMoved(const char* entry_name);
// The persistent variables of the system save ("SystemFlag", "CompleteFlag", "MovieFlag").
void ReloadSystemSaveVariables();

}  // namespace scenario::later
