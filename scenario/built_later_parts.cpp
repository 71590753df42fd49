#include "scenario/built_later_parts.h"

#include "foundation/system/seam_log.h"
#include "scenario/backlog.h"
#include "scenario/button_bar.h"
#include "scenario/character_voices.h"
#include "scenario/inspection.h"
#include "scenario/message_draw.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_stack.h"
#include "scenario/sound_commands.h"

namespace scenario {

// ---- The backlog and its view.
bool BuiltLaterParts::BacklogViewOpen() { return IsBacklogViewOpen(); }
void BuiltLaterParts::CloseBacklogView() { scenario::CloseBacklogView(); }
bool BuiltLaterParts::BacklogViewInput(double seconds) {
    win::POINT cursor{kMouseUnknown, kMouseUnknown};
    if (!neighbours().CursorClientPosition(&cursor)) cursor = {kMouseUnknown, kMouseUnknown};
    // The frame hands over no used flag; its input lock is the one that
    // matters here (the lock after the view opens or closes).
    bool used = scenario_state().inputLockTime > 0;
    BacklogInput(cursor, seconds, &used);
    return used;
}
void BuiltLaterParts::HandPageToBacklog() { CommitBacklogPage(); }
void BuiltLaterParts::ResetBacklog() {
    foundation::trace_step("ResetBacklog");
    scenario::ResetBacklog();
}
bool BuiltLaterParts::BacklogAcceptsPages() { return !IsBacklogViewOpen(); }
void BuiltLaterParts::BacklogSpeaker(const char* name) { SetBacklogName(name); }
void BuiltLaterParts::BacklogLine(const char* line) { AddBacklogLine(line); }
void BuiltLaterParts::BacklogFont() { SetBacklogFont(nullptr); }
void BuiltLaterParts::NoteFaceInBacklog(const char* name) { SetBacklogFace(name); }
int BuiltLaterParts::BacklogPageCount() { return int(GetBacklog().pages.size()); }
void BuiltLaterParts::DropCachedTextFonts() {
    foundation::trace_step("DropCachedTextFonts");
    ClearFontCache();
}
// The LOG action opens the view at the newest pages; the action plays its
// own sound.
void BuiltLaterParts::OpenBacklogView() {
    if (GetBacklog().pages.empty() || IsBacklogViewOpen()) return;
    scenario::OpenBacklogView(false);
}
// The scene drawn, then a page shown whole goes into the backlog.
void BuiltLaterParts::DrawScene() {
    LaterPartsStandIn::DrawScene();
    const ScenarioState& s = scenario_state();
    for (const MessageWindowRecord& w : s.windows)
        if (w.display_state == 2 && w.line_count > 0) {
            CommitBacklogPage();
            break;
        }
}

// ---- Music, sounds, movies and voices.
void BuiltLaterParts::StopVoices() { scenario::StopVoices(); }
bool BuiltLaterParts::AnyVoicePlaying() { return IsVoicePlaying(); }
void BuiltLaterParts::StopLoopingSounds() { StopLoopSounds(); }
void BuiltLaterParts::RestartLoopingSounds() { RestartLoopSounds(); }
void BuiltLaterParts::PlayReplayMusic() { scenario::PlayReplayMusic(); }
void BuiltLaterParts::PlayMusic(int number, uint32_t mode, int volume) { ScriptPlayMusic(number, int(mode), volume); }
void BuiltLaterParts::StopMusic() { ScriptStopMusic(); }
// The script interface hands the loop over unsigned; -1 (loop with a handle) comes back here.
void BuiltLaterParts::PlaySound(const char* file, const char* name, int volume, uint32_t loop) {
    ScriptPlaySound(file, name, volume, int32_t(loop));
}
void BuiltLaterParts::StopSound(const char* name) { ScriptStopSound(name); }
void BuiltLaterParts::FadeSound(const char* name, int volume, double time) { ScriptFadeSound(name, volume, time); }
void BuiltLaterParts::FadeMusic(int volume, double time) { ScriptMusicVolume(volume, time); }
bool BuiltLaterParts::PlayVoice(const char* name) { return ScriptPlayVoice(name); }
double BuiltLaterParts::GetVoiceTime(const char* name) { return ScriptGetVoiceTime(name); }
bool BuiltLaterParts::IsOncePlayVoice(const char* name) { return ScriptIsOncePlayVoice(name); }
int BuiltLaterParts::GetVoiceVolume(const char* name) { return ScriptGetVoiceVolume(name); }
void BuiltLaterParts::FadeVoices(int volume, double time) { scenario::FadeVoices(volume, time); }
bool BuiltLaterParts::FirstVoicePlaying() { return FirstVoiceOfListPlaying(); }
void BuiltLaterParts::MarkVoiceNewPage() { scenario::MarkVoiceNewPage(); }
void BuiltLaterParts::LoadVoiceSettings() { scenario::LoadVoiceSettings(); }
bool BuiltLaterParts::PlayMovie(const char* file) { return ScriptPlayMovie(file); }
void BuiltLaterParts::RegisterFindFunctions() { scenario::RegisterFindFunctions(GetLuaState()); }

// ---- The button bar and the inspection tools.

namespace {
// The cursor in client coordinates; far outside every rectangle when not known.
win::POINT bar_cursor() {
    win::POINT p{0, 0};
    if (!neighbours().CursorClientPosition(&p)) p = win::POINT{-0x40000000, -0x40000000};
    return p;
}
}  // namespace

// A press that begins on a button clears the in-client flag: the click is
// the button's, not an advance of the text.
bool BuiltLaterParts::ButtonBarInput(double seconds) {
    bool used = false, in_client = true;
    scenario::ButtonBarInput(bar_cursor(), seconds, read_bar_keys(), &used, &in_client);
    return used || !in_client;
}
void BuiltLaterParts::UpdateButtonBarFade(double seconds) { UpdateButtonBarShow(bar_cursor(), seconds); }
void BuiltLaterParts::MoveCursorOffButtonBar() {
    bool in_client = true;
    PushCursorOffButtons(bar_cursor(), &in_client);
}
void BuiltLaterParts::RefreshButtonBar() { RefreshButtons(); }
bool BuiltLaterParts::VariableDialogOpen() { return IsVariableDialogOpen(); }
void BuiltLaterParts::OpenVariableDialog() { scenario::OpenVariableDialog(); }
void BuiltLaterParts::NotifyVariableDialog() { scenario::NotifyVariableDialog(); }
void BuiltLaterParts::DumpBacklog() { scenario::DumpBacklog(); }
void BuiltLaterParts::LogAutoSaveHeader() { DumpAutoSaveHeader(); }


BuiltLaterParts& built_later_parts() {
    static BuiltLaterParts parts;
    return parts;
}

}  // namespace scenario
