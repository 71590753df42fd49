/*
 * Carries out the scripts' requests for music, sound effects, voices and movies, and lists folders
 * for Lua. The current music is kept in a script variable and the scenario state, while looping
 * effects sit in one list of records shared by the start, stop and restart functions. During the
 * silent replay of a load, music commands only note what should be heard and one-shot sounds are
 * dropped; PlayReplayMusic and RestartLoopSounds make the result audible afterwards. Script
 * percentages are scaled by the effective volume before they reach the player or the device.
 */
#include "scenario/sound_commands.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_plane.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "platform/win32/files.h"
#include "platform/win32/windows.h"
#include "scenario/backlog.h"
#include "scenario/character_voices.h"
#include "scenario/later_hooks.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/system_functions.h"
#include "shell/volume_levels.h"

#include <lauxlib.h>

namespace scenario {

namespace {

// System flags of the scripts.
constexpr const char* kMusicNumber = "MusicNo";

// The list is built on first use, so it exists whichever static object or function asks for it
// first.
std::vector<LoopingSound>& loops() {
    static std::vector<LoopingSound> l;
    return l;
}

// A record can outlast its sound, so SoundAlive is asked before the stored pointer is deleted; the
// records go last.
const foundation::StateReset kLoopReset("scenario.looping_sounds", foundation::kSubsystemLayer, [] {
    for (LoopingSound& r : loops())
        if (SoundAlive(r.sound)) DeleteSound(r.sound);
    loops().clear();
});

// The effective sound volume, 0..10000.
int SoundScale() { return ronsel::sound::effective_sound_volume(); }
// A sound's percent as a device volume in hundredths of a decibel, held to
// the device's range (silent to full): a script's percent may be any int.
int32_t SoundDeviceVolume(int percent) {
    // With a scale of 8000, 50 percent gives 50 * 8000 / 100 - 10000 = -6000. The product is taken
    // in 64 bits, so a huge percent is clamped instead of overflowing.
    return int32_t(std::clamp<int64_t>(int64_t(percent) * SoundScale() / 100 - 10000, -10000, 0));
}
// A music percent on the player's 0..10000 scale, held to that scale.
int MusicLevel(int percent) {
    // At an effective volume of 8000, 50 percent gives 4000, while 150 percent gives 12000 and is
    // held to 10000.
    return int(std::clamp<int64_t>(int64_t(percent) * shell::music_effective_volume() / 100, 0, 10000));
}

void RefreshVariableDialog() {
    if (later().VariableDialogOpen()) later().NotifyVariableDialog();
}

// Drops the records by pointer comparison only and leaves the sound itself to the caller, which
// deletes it afterwards.
void RemoveLoopRecords(const DSSound* sound) {
    auto& l = loops();
    for (auto it = l.begin(); it != l.end();) it = it->sound == sound ? l.erase(it) : it + 1;
}

// The end of a movie closes it and gives the main window its dialog boxes back.
int OnMovieEvent(LONG code) {
    // Events other than the completion change nothing and are answered with 1; the handled
    // completion returns 0.
    if (code != EC_COMPLETE) return 1;
    CloseMovie();
    neighbours().EnableDialogBox(true);
    neighbours().EnableDialogBox(false);
    return 0;
}

// The names of a folder listing: hidden entries never; files or folders
// (without "." and ".."), the long name, else the short one.
int FindEntries(lua_State* L, bool folders) {
    const int count = lua_gettop(L);
    // The pattern is the last argument. Its string stays on the Lua stack below the new table,
    // which keeps the pointer valid until the path is made.
    const char* pattern = count >= 1 ? lua_tostring(L, count) : nullptr;
    if (!pattern) pattern = "*";
    // The table is pushed before the path is tested, so a bad path or an empty folder gives the
    // script an empty table instead of nil.
    lua_newtable(L);
    const char* path = make_path(0, pattern);
    if (!path || !path[0]) return 1;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return 1;
    lua_Integer key = 1;
    do {
        // In a do-while loop, continue goes to the condition, so a skipped entry still fetches the
        // next one.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder != folders) continue;
        const std::string name = data.cFileName[0] ? data.cFileName : data.cAlternateFileName;
        if (folder && (name == "." || name == "..")) continue;
        lua_pushstring(L, name.c_str());
        // The key moves on only for accepted names, which keeps the table a sequence from 1
        // without gaps.
        lua_rawseti(L, -2, key++);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return 1;
}

int FindFileFunction(lua_State* L) { return FindEntries(L, false); }
int FindDirFunction(lua_State* L) { return FindEntries(L, true); }

}  // namespace

const std::vector<LoopingSound>& looping_sounds() { return loops(); }

// Starts a music piece by number, or stops the music for 0. A number that already plays is left
// running unless musicRestart asks for a fresh start.
void ScriptPlayMusic(int number, int mode, int volume) {
    ScenarioState& s = scenario_state();
    const bool restart = s.musicRestart;
    // A replay leaves the restart request standing. PlayReplayMusic needs it, because the replay
    // has already written the same number to the variable and the next test would otherwise return
    // early.
    if (!s.replayMode) s.musicRestart = false;
    if (number != 0 && number == GetScriptVar(kMusicNumber) && !restart) return;
    if (s.replayMode) {
        // A replay notes only the last request, with its mode and volume, and touches no player.
        s.hasReplayMusic = number != 0;
        s.replayMusic = std::to_string(number);
        s.replayMusicArg1 = mode;
        s.replayMusicArg2 = volume;
        SetScriptVar(kMusicNumber, number);
        return;
    }
    if (number == 0) {
        Music_Stop();
        SetScriptVar(kMusicNumber, 0);
        return;
    }
    SetScriptVar(kMusicNumber, number);
    Music_Stop();
    const char* file = make_path(2, number);
    // Script numbers start at 1 and the player's at 0. Without a file the old music has still been
    // stopped and the variable holds the new number.
    if (file && file[0]) Music_Play(number - 1, file, mode, false);
    Music_SetVolume(MusicLevel(volume));
    Music_Pause(false);
    RefreshVariableDialog();
}

void ScriptStopMusic() {
    ScenarioState& s = scenario_state();
    // Clearing the note makes PlayReplayMusic do nothing, so music that the script stopped does
    // not come back after the load.
    if (s.replayMode) {
        s.hasReplayMusic = false;
        s.replayMusic.clear();
        SetScriptVar(kMusicNumber, 0);
        return;
    }
    Music_Stop();
    SetScriptVar(kMusicNumber, 0);
    RefreshVariableDialog();
}

void ScriptMusicVolume(int percent, double seconds) {
    ScenarioState& s = scenario_state();
    if (s.replayMode) {
        s.replayMusicArg2 = percent;
        return;
    }
    // While skipping, the fade time is 0, so the volume does not lag behind pages that rush past.
    Music_Fade(s.skipActive ? 0 : FadeMilliseconds(seconds), MusicLevel(percent));
}

void PlayReplayMusic() {
    const ScenarioState& s = scenario_state();
    if (!s.hasReplayMusic) return;
    ScriptPlayMusic(std::atoi(s.replayMusic.c_str()), s.replayMusicArg1, s.replayMusicArg2);
}

void ScriptPlaySound(const char* file, const char* handle, int percent, int loop) {
    if (SoundScale() == 0) return;
    const bool named = handle && handle[0];
    // Only a real handle is stopped here; an empty one would make ScriptStopSound end every
    // looping sound.
    if (named) ScriptStopSound(handle);
    if (loop < 0) loop = named ? 1 : 0;
    // The stop above has already run, so a replayed one-shot that reuses a handle still ends the
    // loop which held it.
    if (scenario_state().replayMode && loop != 1) return;
    if (!file || !file[0]) return;
    DSSound* sound = nullptr;
    const resource_path_t path = resource_path_t::from_key(ronsel::sound::kSoundPathKey, file);
    if (path.empty() || FAILED(DS_CreateWaveBuffer(path, &sound, DSBCAPS_CTRLVOLUME, 0, 1.0f)) || !sound) return;
    sound->userFlag = kSoundEffectKind;
    sound->userVolume = percent;
    if (named) sound->SetName(handle);
    // The volume is set before playing, so the sound does not start at another level.
    sound->SetVolume(SoundDeviceVolume(percent));
    if (loop == 1) {
        sound->Play(DSBPLAY_LOOPING);
        // Only looping sounds get a record; a one-shot goes to PlayAndDelete and is not restarted
        // after a load.
        loops().push_back(LoopingSound{percent, 1, named ? handle : "", file, sound});
    } else {
        sound->PlayAndDelete();
    }
}

void ScriptStopSound(const char* handle) {
    if (!handle || !handle[0]) {
        StopLoopSounds();
        return;
    }
    // The lock is held from the search to the deletion, so another thread that takes it cannot
    // remove the sound in between. It is recursive, so the same thread may take it again in the
    // calls below.
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    DSSound* sound = g_directSound ? g_directSound->FindSound(handle) : nullptr;
    if (!sound) return;
    RemoveLoopRecords(sound);
    DeleteSound(sound);
}

void ScriptFadeSound(const char* handle, int percent, double seconds) {
    if (!handle) return;
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    DSSound* sound = g_directSound ? g_directSound->FindSound(handle) : nullptr;
    if (!sound) return;
    sound->userVolume = percent;
    sound->Fade(SoundDeviceVolume(percent), FadeMilliseconds(seconds));
}

void StopLoopSounds() {
    foundation::trace_step("StopLoopingSounds");
    std::vector<LoopingSound> stopped;
    // The records are moved out first, so the shared list is already empty while the sounds are
    // being deleted.
    stopped.swap(loops());
    for (LoopingSound& r : stopped)
        if (SoundAlive(r.sound)) DeleteSound(r.sound);
}

void RestartLoopSounds() {
    for (LoopingSound& r : loops()) {
        if (!SoundAlive(r.sound)) continue;
        // The volume is worked out again from the recorded percent, so it follows the present
        // sound volume.
        r.sound->SetVolume(SoundDeviceVolume(r.volume));
        if (r.sound->buffer) r.sound->buffer->SetCurrentPosition(0);
        r.sound->Play(DSBPLAY_LOOPING);
    }
}

bool ScriptPlayVoice(const char* name) {
    ScenarioState& s = scenario_state();
    // The backlog entry comes before the replay test, so a silent replay still rebuilds the
    // backlog's voices.
    if (BacklogRecordingOn()) AddBacklogVoice(name);
    if (s.replayMode) return true;
    // After a frame change the voice waits for its window, rebuilt at the end
    // of the frame; later voices of that frame wait behind it, in order.
    if (MessageLayoutDirty() || !held_voice_lines().empty()) return HoldVoiceLine(name);
    return PlayVoiceLine(name);
}

double ScriptGetVoiceTime(const char* name) {
    // Only a lone "*" becomes null; a longer name that begins with a star is passed on unchanged.
    if (name && name[0] == '*' && !name[1]) name = nullptr;
    return VoiceLength(name, true);
}

int ScriptGetVoiceVolume(const char* name) { return SpeakerVoiceVolume(name, true); }

bool ScriptIsOncePlayVoice(const char* name) {
    const CharacterVoiceRow& row = kCharacterVoiceTable[FindVoiceRow(name)];
    if (row.valueName) {
        uint32_t value = 0;
        win::DWORD size = 0;
        if (read_setting(kVoiceSection, row.valueName, &value, 4, &size)) return true;
    }
    return row.flag != 0;
}

bool ScriptPlayMovie(const char* name) {
    MessageWindow& w = message_window();
    // The face and the scene entries are cleared before any test, so the scene ends up the same
    // when a replay or the movie setting suppresses the movie.
    if (w.facePlane) w.facePlane->Release();
    w.facePlane = nullptr;
    RemoveSceneEntries(nullptr);
    ScenarioState& s = scenario_state();
    if (s.replayMode || s.systemFlags[kMoviesOffFlag]) return false;
    const resource_path_t path = resource_path_t::from_key(3, name ? name : "");
    if (path.empty() || FAILED(::PlayMovie(path, neighbours().MainWindow(), nullptr)) || !CurrentMovie()) return false;
    SetMovieCallback(OnMovieEvent);
    DSMovie9::Play(false);
    DSMovie9::SetVolume(shell::music_volume_millibels());
    // A started movie ends skip and auto, unless skip_low_cancel says that they are to be kept.
    if (!skip_low_cancel()) s.skipMode = s.skipActive = s.autoMode = false;
    neighbours().SetCursorShape(0);
    return true;
}

void RegisterFindFunctions(lua_State* L) {
    foundation::trace_step("RegisterFindFunctions");
    if (!L) return;
    lua_register(L, "_find_file", FindFileFunction);
    lua_register(L, "_find_dir", FindDirFunction);
}

}  // namespace scenario
