/*
 * Runs a table of master, music, sound and voice settings through the volume calculation and
 * checks the resulting levels twice. Each case first writes the shared game settings and reads the
 * levels computed from them, then calls apply_volume_levels and reads the same numbers back from
 * the music side and from the sound module.
 */
#include <string>

#include "media/sound/sound_names.h"
#include "shell/game_settings.h"
#include "shell/volume_levels.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

// Levels run from 0 to 10000. The music level is master times music, so 100 and 35 give 3500,
// while sound and voice levels are 10000 plus the millibels of their product: 0.95 gives 10000 -
// 73 = 9927. The limit applies to the product, not to the master: 150 times 50 is 0.75, which
// gives 9586, where a master cut to 100 would give 9001.
struct VolumeCase {
    const char* what;
    int master, music, sound, voice;
    int master_mute, music_mute, sound_mute, voice_mute;
    int music_level, music_millibels, sound_level, voice_level;
};

class VolumeLevelsTest : public ShellTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeLevelsTest, LevelsFollowTheVolumeAndMuteSettings) {
    const VolumeCase& c = GetParam();
    shell::GameSettings& g = shell::game_settings();
    // All eight settings are written for each case, so the result rests on no earlier values.
    g.MasterVolume = c.master;
    g.MusicVolume = c.music;
    g.SoundVolume = c.sound;
    g.VoiceVolume = c.voice;
    g.MasterMute = c.master_mute;
    g.MusicMute = c.music_mute;
    g.SoundMute = c.sound_mute;
    g.VoiceMute = c.voice_mute;
    EXPECT_EQ(shell::music_volume_level(), c.music_level) << c.what;
    EXPECT_EQ(shell::music_volume_millibels(), c.music_millibels) << c.what;
    EXPECT_EQ(shell::sound_volume_level(), c.sound_level) << c.what;
    EXPECT_EQ(shell::voice_volume_level(), c.voice_level) << c.what;

    shell::apply_volume_levels();
    EXPECT_EQ(shell::music_effective_volume(), c.music_level) << c.what;
    EXPECT_EQ(ronsel::sound::effective_sound_volume(), c.sound_level) << c.what;
    EXPECT_EQ(ronsel::sound::effective_voice_volume(), c.voice_level) << c.what;
}

// LinearToMillibel: 0.95 -> -73, 0.35 -> -1513, 0.25 -> -1998, 0.5 -> -999, 0.75 -> -414.
INSTANTIATE_TEST_SUITE_P(
    Table, VolumeLevelsTest,
    ::testing::Values(VolumeCase{"defaults", 100, 35, 95, 100, 0, 0, 0, 0, 3500, -1513, 9927, 10000},
                      VolumeCase{"half of half", 50, 50, 100, 50, 0, 0, 0, 0, 2500, -1998, 9001, 8002},
                      VolumeCase{"master muted", 100, 35, 95, 100, 1, 0, 0, 0, 0, -10000, 0, 0},
                      VolumeCase{"music muted", 100, 35, 95, 100, 0, 1, 0, 0, 0, -10000, 9927, 10000},
                      VolumeCase{"sound muted", 100, 35, 95, 100, 0, 0, 1, 0, 3500, -1513, 0, 10000},
                      VolumeCase{"voice muted", 100, 35, 95, 100, 0, 0, 0, 1, 3500, -1513, 9927, 0},
                      VolumeCase{"master above 100", 150, 100, 100, 50, 0, 0, 0, 0, 10000, 0, 10000, 9586},
                      VolumeCase{"negative volume", 100, -5, -5, 0, 0, 0, 0, 0, 0, -10000, 0, 0},
                      VolumeCase{"huge master", 2147483647, 100, 100, 100, 0, 0, 0, 0, 10000, 0, 10000, 10000}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace shelltest
