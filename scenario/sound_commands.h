// The scripts' music, sound-effect, voice and movie commands, and the folder
// listings "_find_file" and "_find_dir". Sound effects started with looping
// are kept as records so that they can be stopped by handle and started again
// after the silent replay of a load.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <lua.h>

class DSSound;

namespace scenario {

struct LoopingSound {
    int volume = 0;       // percent
    uint8_t looping = 1;
    std::string handle;
    std::string file;
    DSSound* sound = nullptr;  // owned
};

const std::vector<LoopingSound>& looping_sounds();

void ScriptPlayMusic(int number, int mode, int volume);
void ScriptStopMusic();
// Fades the music volume to percent over seconds.
void ScriptMusicVolume(int percent, double seconds);
// A negative loop: loop when a handle is given.
void ScriptPlaySound(const char* file, const char* handle, int percent, int loop);
// An empty handle stops every looping sound.
void ScriptStopSound(const char* handle);
void ScriptFadeSound(const char* handle, int percent, double seconds);
// Closes and deletes every looping sound.
void StopLoopSounds();
// After the replay of a load: each looping sound plays again from its record.
void RestartLoopSounds();
// After the replay of a load: the music the replay saw last.
void PlayReplayMusic();

bool ScriptPlayVoice(const char* name);
// "*" asks for the play time of the voices that play.
double ScriptGetVoiceTime(const char* name);
int ScriptGetVoiceVolume(const char* name);
bool ScriptIsOncePlayVoice(const char* name);

bool ScriptPlayMovie(const char* name);

// "_find_file" and "_find_dir" in the script state.
void RegisterFindFunctions(lua_State* L);

}  // namespace scenario
