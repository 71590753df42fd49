// Effect sounds: every noise an effect makes goes through PlayEffectSound
// with a bare sound name, a volume (100 = normal) and a delay. The volume is
// scaled by the effect sound volume (captured by each effect when it is made
// and in force while it updates) and by the sound-effect level of the
// settings; a name played less than 0.05 s ago is not played again; a delayed
// sound waits in the effect table as a CSoundEffect.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "effect/effect_table.h"

// The effect sound volume in percent (100 = normal).
int32_t GetEffectSoundVolume();
void SetEffectSoundVolume(int32_t percent);

// Plays `name` from the sound folder now (delay <= 0) or after `delay`
// seconds of unpaused time. 1 when nothing was played or a delayed sound was
// made (0 when it could not be); else the play call's result.
int32_t PlayEffectSound(const char* name, int32_t volume, double delay);

// A sound waiting for its delay in the effect table (kind 16, pause group 1).
class CSoundEffect final : public CEffect {
public:
    CSoundEffect(bool effect_sound, const char* name, int32_t volume, double delay);
    // Plays (unless the guard or the level says no) and finishes.
    bool Update(double dt) override;

    bool is_effect_sound = true;
    std::string name;
    int32_t volume = 100;   // unscaled
};

// The recent-sound guard: false when `name` was played less than 0.05 s ago,
// else notes it and returns true.
bool MarkSoundPlayed(const char* name);
// Ages the recent-sound entries by dt and forgets those at or below 0.
void AgeRecentSounds(double dt);
// Once a frame (dt not 0), after every effect was updated.
void UpdateEffectSounds(double dt);
// Forgets the recent sounds and sets the effect sound volume back to 100.
void ClearEffectSounds();

// The device volume (hundredths of a decibel, 0 = full, -10000 = silent) of
// `volume` at the effect sound volume `percent` and the sound-effect level
// (0..10000).
int32_t EffectSoundDeviceVolume(int32_t volume, int32_t percent, int32_t level);

// The player behind both play paths: the bare name and the device volume;
// returns the play result. The default plays through the sounds by name.
using EffectSoundPlayer = int32_t (*)(const char* name, int32_t device_volume);
EffectSoundPlayer SetEffectSoundPlayer(EffectSoundPlayer player);  // null = the default; returns the old one

// ---- inspection (tests)
const std::map<std::string, double>& RecentEffectSounds();
