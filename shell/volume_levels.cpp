/*
 * Turns the stored volume and mute settings into levels and passes them to the sound and music
 * players. Changed settings take effect when apply_volume_levels is called, and
 * music_effective_volume reports the level of its last call. Sound and voice levels follow the
 * logarithmic millibel scale, while the music level is linear.
 */
#include "shell/volume_levels.h"

#include <algorithm>
#include <cmath>

#include "foundation/system/state_reset.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "shell/game_settings.h"

namespace shell {

namespace {

// Full volume until the first apply_volume_levels, and again after a reset.
int g_music_level = 10000;

// The setting's share of full volume with the master volume applied; the
// master volume is taken as stored, so the product is formed in double.
double Share(int volume, int master) { return double(volume) * double(master) / 10000.0; }

int AttenuationLevel(int volume, bool muted) {
    const GameSettings& g = game_settings();
    // The offset shifts the attenuation upward: -2000 millibels become level 8000.
    return LinearToMillibel(muted ? 0.0 : Share(volume, g.MasterVolume)) + 10000;
}

bool MusicMuted() {
    const GameSettings& g = game_settings();
    return g.MasterMute != 0 || g.MusicMute != 0;
}

}  // namespace

int music_volume_millibels() {
    if (MusicMuted()) return -10000;
    const GameSettings& g = game_settings();
    return LinearToMillibel(Share(g.MusicVolume, g.MasterVolume));
}

int music_volume_level() {
    if (MusicMuted()) return 0;
    const GameSettings& g = game_settings();
    double level = std::trunc(Share(g.MusicVolume, g.MasterVolume) * 10000.0);
    // Clamped while still a double, so odd stored volumes cannot overflow the cast. Music at 80
    // with master at 50 gives a share of 0.4 and level 4000.
    return int(std::clamp(level, 0.0, 10000.0));
}

int sound_volume_level() {
    const GameSettings& g = game_settings();
    return AttenuationLevel(g.SoundVolume, g.MasterMute != 0 || g.SoundMute != 0);
}

int voice_volume_level() {
    const GameSettings& g = game_settings();
    return AttenuationLevel(g.VoiceVolume, g.MasterMute != 0 || g.VoiceMute != 0);
}

int music_effective_volume() { return g_music_level; }

void apply_volume_levels() {
    g_music_level = music_volume_level();
    ronsel::sound::set_effective_volumes(sound_volume_level(), voice_volume_level());
    Music_SetVolume(g_music_level);
}

namespace {
void reset_volume_levels() { g_music_level = 10000; }
const foundation::StateReset kVolumeLevelsReset("shell.volume_levels", foundation::kShellLayer, reset_volume_levels);
}  // namespace

}  // namespace shell
