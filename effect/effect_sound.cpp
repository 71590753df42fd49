/*
 * Plays sounds by name, at once or after a delay, and drops repeats that come too close together.
 * An immediate request passes the repeat guard, then the level check, then goes to the replaceable
 * player with a computed device volume. A delayed request becomes a table effect that takes the
 * same path when its time comes. The guard map and the current volume are shared by both paths.
 */
#include "effect/effect_sound.h"

#include <algorithm>
#include <new>

#include "effect/effect_files.h"
#include "foundation/system/log.h"
#include "media/sound/sound_names.h"

namespace {

constexpr double kRecentGuard = 0.05;

int32_t g_sound_volume = 100;
std::map<std::string, double> g_recent;

int32_t PlayByName(const char* name, int32_t device_volume) {
    // Names reach the file layer only as bare names.
    if (!IsEffectTextureName(name)) {
        log_printf("PlayEffectSound: not a bare sound name: \"%s\"", name ? name : "");
        return 0;
    }
    namespace snd = ronsel::sound;
    snd::handle_t sound = snd::get_buffer(name, snd::kSoundPathKey);
    // Adding 10000 undoes the offset applied by EffectSoundDeviceVolume, giving 0 to 10000.
    return snd::play_buffer(sound, device_volume + 10000, 1.0, 0.0) ? 1 : 0;
}

EffectSoundPlayer g_player = PlayByName;

int32_t SoundEffectLevel() { return ronsel::sound::effective_sound_volume(); }

}  // namespace

int32_t GetEffectSoundVolume() { return g_sound_volume; }
void SetEffectSoundVolume(int32_t percent) { g_sound_volume = percent; }

int32_t EffectSoundDeviceVolume(int32_t volume, int32_t percent, int32_t level) {
    // The product is widened to 64 bits before multiplying. Volume 100 at 50 percent gives 50,
    // level 10000 makes that 5000, and the result is -5000.
    int64_t x = int64_t(volume) * percent / 100;
    x = x * level / 100;
    return int32_t(std::clamp<int64_t>(x, 0, 10000)) - 10000;
}

EffectSoundPlayer SetEffectSoundPlayer(EffectSoundPlayer player) {
    EffectSoundPlayer old = g_player;
    g_player = player ? player : PlayByName;
    return old;
}

bool MarkSoundPlayed(const char* name) {
    // emplace leaves an existing entry alone, so refused repeats do not lengthen the guard.
    auto [it, inserted] = g_recent.emplace(name ? name : "", kRecentGuard);
    return inserted;
}

void AgeRecentSounds(double dt) {
    for (auto it = g_recent.begin(); it != g_recent.end();) {
        it->second -= dt;
        it = it->second <= 0 ? g_recent.erase(it) : std::next(it);
    }
}

void UpdateEffectSounds(double dt) { AgeRecentSounds(dt); }

void ClearEffectSounds() {
    g_recent.clear();
    g_sound_volume = 100;
}

const std::map<std::string, double>& RecentEffectSounds() { return g_recent; }

int32_t PlayEffectSound(const char* name, int32_t volume, double delay) {
    if (!name) return 1;
    // The new object registers itself in its base constructor, so the table owns it and the
    // pointer need not be kept.
    if (delay > 0) return new (std::nothrow) CSoundEffect(true, name, volume, delay) ? 1 : 0;
    // The name is marked before the level is checked, so a muted request also blocks repeats.
    if (!MarkSoundPlayed(name)) return 1;
    const int32_t level = SoundEffectLevel();
    if (level == 0 || g_sound_volume == 0) return 1;
    return g_player(name, EffectSoundDeviceVolume(volume, g_sound_volume, level));
}

CSoundEffect::CSoundEffect(bool effect_sound, const char* name_, int32_t volume_, double delay)
    : CEffect(16, 1, 1, 0.0, kRegisterByKind), is_effect_sound(effect_sound), name(name_ ? name_ : ""),
      volume(volume_) {
    // A negative time makes UpdateEffect count the delay down before it calls Update.
    time = -delay;
}

bool CSoundEffect::Update(double) {
    if (!MarkSoundPlayed(name.c_str())) return false;
    const int32_t level = SoundEffectLevel();
    if (level == 0) return false;
    // The effect sound volume now in force is the one captured when the sound was asked for.
    g_player(name.c_str(), EffectSoundDeviceVolume(volume, g_sound_volume, level));
    return false;
}
