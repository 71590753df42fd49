// Character voices: volumes and switches from section "voice", the first
// voice of a character never set, skip, the voice list and the last voices.
#include <gtest/gtest.h>

#include "scenario/built_later_parts.h"
#include "scenario/character_voices.h"
#include "scenario/message_window.h"
#include "scenario/scenario_contract.h"
#include "scenario/sound_commands.h"
#include "tests/scenario/sound_fixture.h"

namespace {

using namespace scenario;
using soundscene::SoundSceneTest;

using CharacterVoices = SoundSceneTest;

// Rows: 0 "AR" Arven male 1301, 1 "BE" Berith female 1302, 2 "CA" Calla female 1303.
TEST_F(CharacterVoices, GenderSwitchSilencesItsCharactersUntilTheDialogSetsThemAgain) {
    Setting("female", 0);
    Setting("Arven", 70);
    Setting("Berith", 80);
    scenario::LoadVoiceSettings();
    EXPECT_EQ(SpeakerVoiceVolume("ar0002", false), 70);  // prefix case ignored
    EXPECT_EQ(SpeakerVoiceVolume("BE0001", false), 0);
    EXPECT_EQ(CharacterVoiceWord(1), 80u | kVoiceGenderOff);
    Setting("female", 1);
    SetCharacterVoice(1302, 60, true);
    EXPECT_EQ(SpeakerVoiceVolume("BE0001", false), 60);
    SetCharacterVoice(1302, 150, false);
    EXPECT_EQ(CharacterVoiceWord(1), 100u | kVoiceCharacterOff);
    EXPECT_EQ(SpeakerVoiceVolume("BE0001", false), 0);
}

// Before the settings are read, every character is on at volume 100 and a
// voice is heard at that volume without anything being written.
TEST_F(CharacterVoices, BeforeTheSettingsAreReadEveryCharacterIsOnAtFullVolume) {
    for (int row = 0; row < kCharacterVoiceRows; ++row) EXPECT_EQ(CharacterVoiceWord(row), 100u) << row;
    EXPECT_EQ(SpeakerVoiceVolume("AR0001", false), 100);
    EXPECT_EQ(SpeakerVoiceVolume("CA0001", false), 100);
    win::DWORD size = 0;
    uint32_t stored = 0;
    EXPECT_EQ(read_setting(kVoiceSection, "Arven", &stored, 4, &size), 0);
}

TEST_F(CharacterVoices, FirstVoiceOfACharacterNeverSetWritesFullVolume) {
    Setting("female", 0);
    scenario::LoadVoiceSettings();
    EXPECT_EQ(SpeakerVoiceVolume("AR0001", false), 100);
    EXPECT_EQ(read_setting_dword(kVoiceSection, "Arven"), 100u);
    // A female character with the female voices off: 100 plus the gender bit, heard at 0.
    EXPECT_EQ(SpeakerVoiceVolume("CA0001", false), 0);
    EXPECT_EQ(read_setting_dword(kVoiceSection, "Calla"), 0x20064u);
}

TEST_F(CharacterVoices, NamesThatNeverPlayAndSystemVoices) {
    Setting("Arven", 100);
    scenario::LoadVoiceSettings();
    struct Case {
        const char* name;
        int volume;
    } cases[] = {{"", 0}, {"_system", 100}, {"*AR0001", 0}, {"ZZ0001", 0}, {"A", 0}, {"AR0001", 100}};
    for (const Case& c : cases) EXPECT_EQ(SpeakerVoiceVolume(c.name, false), c.volume) << c.name;
    EXPECT_EQ(SpeakerVoiceVolume(nullptr, false), 0);
    ronsel::sound::set_effective_volumes(10000, 0);
    EXPECT_EQ(SpeakerVoiceVolume("AR0001", false), 0);
    EXPECT_EQ(SpeakerVoiceVolume("_system", false), 100);
}

TEST_F(CharacterVoices, SkipOpensNoExistingVoiceFile) {
    File("voice", "AR0001", 16000);
    Setting("Arven", 100);
    scenario::LoadVoiceSettings();
    DSSound* sound = nullptr;
    int volume = -1;
    scenario_state().skipActive = true;
    EXPECT_EQ(OpenVoice("AR0001", false, &sound, &volume), 0);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(volume, 100);
    scenario_state().skipActive = false;
    EXPECT_EQ(OpenVoice("AR0001", false, &sound, &volume), S_OK);
    ASSERT_NE(sound, nullptr);
    DeleteSound(sound);
    // 16000 bytes at 16000 bytes a second.
    EXPECT_DOUBLE_EQ(VoiceLength("AR0001", true), 1.0);
    EXPECT_EQ(VoiceLength("AR0404", true), 0.0);
}

// The message being laid out has a voice from its first voice line on (one
// that is not to be heard counts too) until its page ends; the program's later
// parts answer the text layout with it.
TEST_F(CharacterVoices, AVoiceLineMarksTheMessageUntilItsPageEnds) {
    File("voice", "AR0001");
    Setting("Arven", 0);
    scenario::LoadVoiceSettings();
    LaterParts& parts = built_later_parts();
    EXPECT_FALSE(parts.MessageHasVoice());
    ASSERT_TRUE(PlayVoiceLine("AR0001"));
    EXPECT_TRUE(voice_list().empty());  // silent
    EXPECT_TRUE(parts.MessageHasVoice());
    MarkVoiceNewPage();
    EXPECT_FALSE(parts.MessageHasVoice());
}

// The quit flow's wait: the longest play time among the voices that play (a
// voice of 16000 bytes at 16000 bytes a second that has just started: 1 s).
TEST_F(CharacterVoices, ThePlayingVoiceTimeIsTheLongestOfThePlayingVoices) {
    File("voice", "AR0001", 16000);
    File("voice", "AR0002", 8000);
    Setting("Arven", 100);
    scenario::LoadVoiceSettings();
    contracts::Scenario& contract = scenario::services();
    EXPECT_EQ(contract.GetPlayingVoiceTime(), 0.0);
    ASSERT_TRUE(PlayVoiceLine("AR0002"));
    ASSERT_TRUE(PlayVoiceLine("AR0001"));
    EXPECT_DOUBLE_EQ(contract.GetPlayingVoiceTime(), 1.0);
    StopVoices();
    EXPECT_EQ(contract.GetPlayingVoiceTime(), 0.0);
}

TEST_F(CharacterVoices, VoiceLinesJoinTheListAndANewPageStopsThem) {
    File("voice", "AR0001");
    File("voice", "AR0002");
    Setting("Arven", 50);
    scenario::LoadVoiceSettings();
    ASSERT_TRUE(PlayVoiceLine("AR0001"));
    // 50 percent of full volume: half the amplitude, 33.2 dB x log10(0.5) = -9.99 dB.
    EXPECT_GE(LastBuffer().volume, -1000);
    EXPECT_LE(LastBuffer().volume, -999);
    EXPECT_TRUE(LastBuffer().playing);
    ASSERT_TRUE(PlayVoiceLine("AR0002"));
    EXPECT_EQ(voice_list().size(), 2u);
    EXPECT_TRUE(IsVoicePlaying());
    EXPECT_TRUE(FirstVoiceOfListPlaying());
    MarkVoiceNewPage();
    ASSERT_TRUE(PlayVoiceLine("AR0001"));
    EXPECT_EQ(voice_list().size(), 1u);
    // A voice that is not to be heard still counts as done; a missing file does not.
    EXPECT_TRUE(PlayVoiceLine("*AR0001"));
    EXPECT_FALSE(PlayVoiceLine("AR0404"));
    StopVoices();
    EXPECT_TRUE(voice_list().empty());
    EXPECT_FALSE(IsVoicePlaying());
    EXPECT_EQ(platform::fake::DSound().live_buffer_count(), 1);  // the primary buffer only
}

// A voice asked for after a frame change waits for its window: it starts at
// the end of the frame, once the window is rebuilt. A new page still stops the
// voices of the page before at once, and stopping the voices drops it.
TEST_F(CharacterVoices, AVoiceAfterAFrameChangeStartsWhenItsWindowIsRebuilt) {
    File("voice", "AR0001");
    File("voice", "AR0002");
    Setting("Arven", 100);
    scenario::LoadVoiceSettings();
    ASSERT_TRUE(ScriptPlayVoice("AR0002"));
    ASSERT_EQ(voice_list().size(), 1u);
    MarkVoiceNewPage();
    ClearMessageFrames();
    EXPECT_TRUE(ScriptPlayVoice("AR0001"));
    EXPECT_TRUE(voice_list().empty()) << "the new page stopped AR0002";
    EXPECT_EQ(held_voice_lines(), std::vector<std::string>{"AR0001"});
    EXPECT_TRUE(built_later_parts().MessageHasVoice());
    // Text laid out in the same frame loads the frame; a voice after it still
    // waits behind the first one.
    LoadMessageFrame();
    EXPECT_FALSE(MessageLayoutDirty());
    EXPECT_TRUE(ScriptPlayVoice("AR0002"));
    EXPECT_EQ(held_voice_lines(), (std::vector<std::string>{"AR0001", "AR0002"}));
    EXPECT_TRUE(voice_list().empty());
    built_later_parts().RebuildMessageLayoutIfDirty();
    EXPECT_TRUE(held_voice_lines().empty());
    ASSERT_EQ(voice_list().size(), 2u);
    EXPECT_TRUE(LastBuffer().playing);
    // Once rebuilt, voices play at once again.
    ASSERT_TRUE(ScriptPlayVoice("AR0002"));
    EXPECT_EQ(voice_list().size(), 3u);

    ClearMessageFrames();
    ASSERT_TRUE(ScriptPlayVoice("AR0001"));
    StopVoices();
    EXPECT_TRUE(held_voice_lines().empty());
    built_later_parts().RebuildMessageLayoutIfDirty();
    EXPECT_TRUE(voice_list().empty());
}

TEST_F(CharacterVoices, LastVoicesComeFromAndGoBackToTheSettings) {
    const char stored[] = "AR0099";
    write_setting(kVoiceSection, "S_Arven", win::REG_SZ, stored, sizeof stored);
    scenario::LoadVoiceSettings();
    std::string name;
    EXPECT_TRUE(GetLastVoiceOf(0, &name));
    EXPECT_EQ(name, "AR0099");
    EXPECT_FALSE(GetLastVoiceOf(1, &name));
    // The settings dialog's buffer: the name cut to its size, ended by a zero.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(GetLastVoiceOf(0, small, sizeof small));
    EXPECT_STREQ(small, "AR0");
    char room[256];
    EXPECT_TRUE(GetLastVoiceOf(0, room, sizeof room));
    EXPECT_STREQ(room, "AR0099");
    EXPECT_FALSE(GetLastVoiceOf(1, room, sizeof room));
    EXPECT_STREQ(room, "");
    SpeakerVoiceVolume("BE0005", true);
    SaveLastVoices();
    char text[16] = {};
    win::DWORD size = 0;
    ASSERT_TRUE(read_setting(kVoiceSection, "S_Berith", text, sizeof text, &size));
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(text, "BE0005");
}

}  // namespace
