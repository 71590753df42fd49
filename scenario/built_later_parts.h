// The scenario's later parts that are built: each overrides the stand-in's
// answer for what it builds, and what is not built yet keeps the stand-in's
// answer. The program installs it with install_later_parts (app/wiring.cpp).
#pragma once
#include "scenario/later_hooks.h"

namespace scenario {

class BuiltLaterParts : public LaterPartsStandIn {
public:
    // ---- The backlog and its view.
    bool BacklogViewOpen() override;
    void CloseBacklogView() override;
    bool BacklogViewInput(double seconds) override;
    void HandPageToBacklog() override;
    void ResetBacklog() override;
    bool BacklogAcceptsPages() override;
    void BacklogSpeaker(const char* name) override;
    void BacklogLine(const char* line) override;
    void BacklogFont() override;
    void NoteFaceInBacklog(const char* name) override;
    int BacklogPageCount() override;
    // The message windows reset: the fonts made for earlier pages go.
    void DropCachedTextFonts() override;
    void OpenBacklogView() override;
    // The scene with the backlog view over it, then the message windows,
    // whose shown page goes to the backlog.
    void DrawScene() override;

    // ---- Music, sounds, movies and voices.
    void StopVoices() override;
    bool AnyVoicePlaying() override;
    void StopLoopingSounds() override;
    void RestartLoopingSounds() override;
    void PlayReplayMusic() override;
    void PlayMusic(int number, uint32_t mode, int volume) override;
    void StopMusic() override;
    void PlaySound(const char* file, const char* name, int volume, uint32_t loop) override;
    void StopSound(const char* name) override;
    void FadeSound(const char* name, int volume, double time) override;
    void FadeMusic(int volume, double time) override;
    bool PlayVoice(const char* name) override;
    double GetVoiceTime(const char* name) override;
    bool IsOncePlayVoice(const char* name) override;
    int GetVoiceVolume(const char* name) override;
    void FadeVoices(int volume, double time) override;
    bool FirstVoicePlaying() override;
    void MarkVoiceNewPage() override;
    void LoadVoiceSettings() override;
    bool PlayMovie(const char* file) override;
    void RegisterFindFunctions() override;

    // ---- The button bar and the inspection tools.
    bool ButtonBarInput(double seconds) override;
    void UpdateButtonBarFade(double seconds) override;
    void MoveCursorOffButtonBar() override;
    void RefreshButtonBar() override;
    bool VariableDialogOpen() override;
    void OpenVariableDialog() override;
    void NotifyVariableDialog() override;
    void DumpBacklog() override;
    void LogAutoSaveHeader() override;


};

// The one instance the program installs.
BuiltLaterParts& built_later_parts();

}  // namespace scenario
