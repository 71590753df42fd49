// The scenario engine's own parts that come later (message windows, text
// events, skip and auto, backlog, buttons, links, layers, scene drawing,
// variables and read marks, looping sounds). The frame and the reset call
// them from their final places through later(). Their stand-in,
// LaterPartsStandIn, says once in the log for each that it is not built yet;
// the parts built inside the scenario engine (the scene's layers, release and
// drawing, the message windows and the text events) answer there too, since
// the engine's own tests run them without the application's wiring. A part
// that lands elsewhere derives from the stand-in, overrides what it builds
// and is installed with install_later_parts, as the contracts of the
// subsystems are (contracts/contract.h).
#pragma once

#include "contracts/contract.h"

namespace scenario {

class LaterParts {
public:
    virtual ~LaterParts() = default;

    // Message windows and the wait mark.
    virtual void LoadWaitMarkIfMissing() = 0;
    virtual bool PrepareMessageTexture() = 0;
    virtual void HideMessageWindows(bool fade) = 0;
    virtual void ShowMessageWindow(bool fade) = 0;
    virtual void ShowMessageWindowNow() = 0;
    virtual void SetWaitMarkShown(bool shown) = 0;
    virtual void ResetWaitMarkOptions() = 0;
    // Rebuilds the message layout when it is marked dirty and replays the pending voice lines.
    virtual void RebuildMessageLayoutIfDirty() = 0;

    // Timed text events of the page.
    virtual bool AllTextEventsFired() = 0;
    virtual void FireAllTextEventsNow() = 0;
    virtual void AdvancePageClock(double seconds) = 0;
    virtual bool TextEventsPending() = 0;
    virtual void FireDueTextEvents() = 0;
    virtual void ResetTextEvents() = 0;

    // Skip and auto.
    virtual void ToggleSkip() = 0;
    // The new value of skipActive for this frame.
    virtual bool ComputeSkipActive() = 0;
    virtual void BeginModeIndicator() = 0;

    // Backlog and its view, the button bar.
    virtual bool BacklogViewOpen() = 0;
    virtual void CloseBacklogView() = 0;
    // Each returns true when it used the frame's input.
    virtual bool BacklogViewInput(double seconds) = 0;
    virtual bool ButtonBarInput(double seconds) = 0;
    virtual void UpdateButtonBarFade(double seconds) = 0;
    virtual void MoveCursorOffButtonBar() = 0;
    virtual void HandPageToBacklog() = 0;
    virtual void ResetBacklog() = 0;

    // Links (choices by clicking marked text).
    virtual int LinkEntryCount() = 0;
    virtual void DecideHoveredLink() = 0;
    virtual void CancelLinkSelection() = 0;
    virtual void MoveLinkCursor(unsigned virtual_key) = 0;
    virtual void HoverLink(int x, int y) = 0;

    // Voices and looping sounds.
    virtual void StopVoices() = 0;
    virtual bool AnyVoicePlaying() = 0;
    virtual void StopLoopingSounds() = 0;
    virtual void RestartLoopingSounds() = 0;
    virtual void PlayReplayMusic() = 0;

    // Variables, read marks, the variable dialog.
    virtual bool VariableDialogOpen() = 0;
    virtual void OpenVariableDialog() = 0;
    virtual void NotifyVariableDialog() = 0;
    virtual void WriteReadMarksIfChanged() = 0;
    virtual void ClearReadMarks() = 0;
    virtual void ClearScriptVariables() = 0;

    // Layers and the scene.
    virtual void AdvanceLayers(double seconds) = 0;
    virtual void UpdateSceneIdleFlags() = 0;
    virtual void ReleaseScene(bool completely) = 0;
    virtual void DrawScene() = 0;
    virtual void ClearCommandWaitState() = 0;
    virtual void TakeSaveSnapshotIfRequested() = 0;
    // "_find_file" and "_find_dir".
    virtual void RegisterFindFunctions() = 0;
    // A scene sprite moved: hover states of click links follow it.
    virtual void SceneSpriteMoved(const char* entry_name) = 0;
    // The persistent variables of the system save ("SystemFlag", "CompleteFlag", "MovieFlag").
    virtual void ReloadSystemSaveVariables() = 0;
};

class LaterPartsStandIn : public LaterParts {
public:
    void LoadWaitMarkIfMissing() override;
    bool PrepareMessageTexture() override;
    void HideMessageWindows(bool fade) override;
    void ShowMessageWindow(bool fade) override;
    void ShowMessageWindowNow() override;
    void SetWaitMarkShown(bool shown) override;
    void ResetWaitMarkOptions() override;
    void RebuildMessageLayoutIfDirty() override;
    bool AllTextEventsFired() override;
    void FireAllTextEventsNow() override;
    void AdvancePageClock(double seconds) override;
    bool TextEventsPending() override;
    void FireDueTextEvents() override;
    void ResetTextEvents() override;
    void ToggleSkip() override;
    bool ComputeSkipActive() override;
    void BeginModeIndicator() override;
    bool BacklogViewOpen() override;
    void CloseBacklogView() override;
    bool BacklogViewInput(double seconds) override;
    bool ButtonBarInput(double seconds) override;
    void UpdateButtonBarFade(double seconds) override;
    void MoveCursorOffButtonBar() override;
    void HandPageToBacklog() override;
    void ResetBacklog() override;
    int LinkEntryCount() override;
    void DecideHoveredLink() override;
    void CancelLinkSelection() override;
    void MoveLinkCursor(unsigned virtual_key) override;
    void HoverLink(int x, int y) override;
    void StopVoices() override;
    bool AnyVoicePlaying() override;
    void StopLoopingSounds() override;
    void RestartLoopingSounds() override;
    void PlayReplayMusic() override;
    bool VariableDialogOpen() override;
    void OpenVariableDialog() override;
    void NotifyVariableDialog() override;
    void WriteReadMarksIfChanged() override;
    void ClearReadMarks() override;
    void ClearScriptVariables() override;
    void AdvanceLayers(double seconds) override;
    void UpdateSceneIdleFlags() override;
    void ReleaseScene(bool completely) override;
    void DrawScene() override;
    void ClearCommandWaitState() override;
    void TakeSaveSnapshotIfRequested() override;
    void RegisterFindFunctions() override;
    void SceneSpriteMoved(const char* entry_name) override;
    void ReloadSystemSaveVariables() override;
};

// The installed later parts, else the stand-in.
LaterParts& later();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_later_parts(LaterParts* parts);

}  // namespace scenario
