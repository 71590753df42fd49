// The scenario engine's own parts that come later (the backlog and its view,
// the button bar, music, sounds, voices and movies, the variable dialog, the
// existence tests and folder listings of the scripts), in one switch. The
// frame, the reset, the message window and the script commands call them from
// their final places through later(). Their stand-in, LaterPartsStandIn,
// answers so that the game goes on and says once in the log for each that it
// is not built yet. Parts built inside the engine that its tests answer for
// (the scene's layers, release and drawing, the message windows, the text
// events, skip and auto, the global words) are reached here too and answered
// by the stand-in from the engine itself. A part that lands derives from the
// stand-in, overrides what it builds and is installed with
// install_later_parts, as the contracts of the subsystems are
// (contracts/contract.h).
#pragma once
#include <cstdint>
#include <string>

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
    // A page whose rows did not all fit the window shows its next part
    // (true) instead of ending; the rest of a page that ended is dropped.
    virtual bool ShowNextPartOfPage() = 0;
    virtual void DropRestOfPage() = 0;
    // The text of global word n ("" when none).
    virtual std::string GlobalWord(int n) = 0;
    // The wheel-advance test of the reading screen holds (no typing then).
    virtual bool WheelAdvanceHolds() = 0;
    // The message being laid out was read before; it has a voice.
    virtual bool MessageReadBefore() = 0;
    virtual bool MessageHasVoice() = 0;
    virtual void DeleteClickLinks() = 0;
    virtual void DeleteMessageBalloon() = 0;
    // The fonts kept for the texts shown earlier.
    virtual void DropCachedTextFonts() = 0;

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
    // The backlog accepts pages, takes the speaker name, a line, the font and
    // the face of the page being built.
    virtual bool BacklogAcceptsPages() = 0;
    virtual void BacklogSpeaker(const char* name) = 0;
    virtual void BacklogLine(const char* line) = 0;
    virtual void BacklogFont() = 0;
    virtual void NoteFaceInBacklog(const char* name) = 0;
    virtual int BacklogPageCount() = 0;
    virtual void DumpBacklog() = 0;
    // The LOG action (window menu, message box): opens the backlog view.
    virtual void OpenBacklogView() = 0;
    virtual void RefreshButtonBar() = 0;

    // Links (choices by clicking marked text).
    virtual int LinkEntryCount() = 0;
    virtual void DecideHoveredLink() = 0;
    virtual void CancelLinkSelection() = 0;
    virtual void MoveLinkCursor(unsigned virtual_key) = 0;
    virtual void HoverLink(int x, int y) = 0;

    // Music, sounds and voices, and the voice settings.
    virtual void StopVoices() = 0;
    virtual bool AnyVoicePlaying() = 0;
    virtual void StopLoopingSounds() = 0;
    virtual void RestartLoopingSounds() = 0;
    virtual void PlayReplayMusic() = 0;
    virtual void PlayMusic(int number, uint32_t mode, int volume) = 0;
    virtual void StopMusic() = 0;
    virtual void PlaySound(const char* file, const char* name, int volume, uint32_t loop) = 0;
    virtual void StopSound(const char* name) = 0;
    virtual void FadeSound(const char* name, int volume, double time) = 0;
    // Fades the music volume.
    virtual void FadeMusic(int volume, double time) = 0;
    virtual bool PlayVoice(const char* name) = 0;
    virtual double GetVoiceTime(const char* name) = 0;
    virtual bool IsOncePlayVoice(const char* name) = 0;
    virtual int GetVoiceVolume(const char* name) = 0;
    virtual void FadeVoices(int volume, double time) = 0;
    // The first sound of the voice list plays.
    virtual bool FirstVoicePlaying() = 0;
    // The next voice begins a new page (a voice started after this stops the playing ones).
    virtual void MarkVoiceNewPage() = 0;
    // Reads section "voice" of the settings into the voice table.
    virtual void LoadVoiceSettings() = 0;
    // Plays a movie of the movie folder; false when it does not start.
    virtual bool PlayMovie(const char* file) = 0;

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
    virtual void TakeSaveSnapshotIfRequested() = 0;
    // "_find_file" and "_find_dir".
    virtual void RegisterFindFunctions() = 0;
    // A scene sprite moved: hover states of click links follow it.
    virtual void SceneSpriteMoved(const char* entry_name) = 0;
    // The state report's first lines: the header of the auto save.
    virtual void LogAutoSaveHeader() = 0;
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
    bool ShowNextPartOfPage() override;
    void DropRestOfPage() override;
    std::string GlobalWord(int n) override;
    bool WheelAdvanceHolds() override;
    bool MessageReadBefore() override;
    bool MessageHasVoice() override;
    void DeleteClickLinks() override;
    void DeleteMessageBalloon() override;
    void DropCachedTextFonts() override;
    bool AllTextEventsFired() override;
    void FireAllTextEventsNow() override;
    void AdvancePageClock(double seconds) override;
    bool TextEventsPending() override;
    void FireDueTextEvents() override;
    void ResetTextEvents() override;
    void ToggleSkip() override;
    bool ComputeSkipActive() override;
    void BeginModeIndicator() override;
    int LinkEntryCount() override;
    void DecideHoveredLink() override;
    void CancelLinkSelection() override;
    void MoveLinkCursor(unsigned virtual_key) override;
    void HoverLink(int x, int y) override;
    void WriteReadMarksIfChanged() override;
    void ClearReadMarks() override;
    void ClearScriptVariables() override;
    void AdvanceLayers(double seconds) override;
    void UpdateSceneIdleFlags() override;
    void ReleaseScene(bool completely) override;
    void DrawScene() override;
    void TakeSaveSnapshotIfRequested() override;
    void SceneSpriteMoved(const char* entry_name) override;
};

// The installed later parts, else the default: the built ones
// (built_later_parts.h).
LaterParts& later();
// nullptr: back to the default. The caller keeps ownership.
void install_later_parts(LaterParts* parts);

}  // namespace scenario
