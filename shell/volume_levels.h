// The volume levels the sound users work with, computed from the volume and
// mute settings: music as a linear level 0..10000, sound effects and voices as
// an attenuation in hundredths of a decibel plus 10000 (0 silent, 10000 full).
#pragma once

namespace shell {

// -10000 when the master or the music is muted, else LinearToMillibel of
// MusicVolume x MasterVolume / 10000 (the movie volume).
int music_volume_millibels();
// 0 when muted, else trunc(MusicVolume x MasterVolume / 10000 x 10000) within 0..10000.
int music_volume_level();
// LinearToMillibel(SoundVolume x MasterVolume / 10000, or 0 when muted) + 10000.
int sound_volume_level();
// The same with VoiceVolume and VoiceMute.
int voice_volume_level();

// The music level last handed out by apply_volume_levels.
int music_effective_volume();

// Computes the three levels from the settings and hands them to the sound
// layer: the sound-effect and voice levels to the sounds by name, the music
// level to the music player (when it exists).
void apply_volume_levels();


}  // namespace shell
