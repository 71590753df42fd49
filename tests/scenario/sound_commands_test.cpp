// The scripts' music, sound, voice and movie commands and the folder listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <lauxlib.h>
#include <lualib.h>

#include "media/sound/music.h"
#include "scenario/backlog.h"
#include "scenario/scene_list.h"
#include "scenario/script_variables.h"
#include "scenario/sound_commands.h"
#include "tests/scenario/sound_fixture.h"

namespace {

using namespace scenario;
using soundscene::SoundSceneTest;

// The tests call the scripts' commands directly and read the outcome from the scenario state, the
// script variables, the loop and voice lists and the buffers of the fake sound device. The base
// fixture supplies that device with both volumes at the full 10000. The state and the lists are
// shared rather than held by the fixture, so what a test starts has to be ended in TearDown.
class SoundCommands : public SoundSceneTest {
protected:
    // Loops and music end first, while the device still exists; the base class then stops the
    // voices and destroys the device. Music_Destroy also runs after tests that never created the
    // music.
    void TearDown() override {
        StopLoopSounds();
        Music_Destroy();
        SoundSceneTest::TearDown();
    }
};

TEST_F(SoundCommands, MusicOfTheNumberThatPlaysStartsAgainOnlyAfterALoad) {
    // Only the address of this byte is used, as a window handle that is not null; there is no
    // window behind it.
    static char w;
    ASSERT_TRUE(Music_Create(reinterpret_cast<HWND>(&w), 1));
    File("music", "bgm03a", 64000);
    ScriptPlayMusic(3, 0, 50);
    EXPECT_EQ(GetScriptVar("MusicNo"), 3);
    EXPECT_EQ(Music_GetStatus().currentName, "\\game\\music\\bgm03a.wav");
    // 50 percent of the full music level 10000.
    EXPECT_EQ(Music_GetStatus().currentVolume, 5000);
    // The player is stopped directly, not through a script command, so number 3 still counts as
    // the current music and asking for it again starts nothing.
    Music_Stop();
    ScriptPlayMusic(3, 0, 50);
    EXPECT_FALSE(Music_GetStatus().playing);
    // The flag lets the same number start once more, and that start clears it.
    scenario_state().musicRestart = true;
    ScriptPlayMusic(3, 0, 50);
    EXPECT_TRUE(Music_GetStatus().playing);
    EXPECT_FALSE(scenario_state().musicRestart);
    // Number 0 stops the music and becomes the noted number.
    ScriptPlayMusic(0, 0, 0);
    EXPECT_FALSE(Music_GetStatus().playing);
    EXPECT_EQ(GetScriptVar("MusicNo"), 0);
}

TEST_F(SoundCommands, TheReplayOnlyNotesTheMusic) {
    ScenarioState& s = scenario_state();
    s.replayMode = true;
    s.musicRestart = true;
    ScriptPlayMusic(7, 2, 80);
    // The volume command replaces the noted 80 with 40, so a later start from the note would use
    // the latest level.
    ScriptMusicVolume(40, 1.0);
    EXPECT_TRUE(s.hasReplayMusic);
    EXPECT_EQ(s.replayMusic, "7");
    EXPECT_EQ(s.replayMusicArg1, 2);
    EXPECT_EQ(s.replayMusicArg2, 40);
    EXPECT_EQ(GetScriptVar("MusicNo"), 7);
    EXPECT_TRUE(s.musicRestart);  // kept for the music after the replay
    ScriptStopMusic();
    EXPECT_FALSE(s.hasReplayMusic);
    EXPECT_EQ(GetScriptVar("MusicNo"), 0);
}

TEST_F(SoundCommands, LoopFollowsTheHandleAndTheReplayStartsOnlyLoops) {
    File("sound", "rain");
    File("sound", "bell");
    // A loop value of -1 leaves the choice to the handle: "rain1" loops, an empty handle plays
    // once. 0 and 1 decide regardless of the handle, so "rain2" with 0 plays once and is not
    // recorded.
    struct Case {
        const char* handle;
        int loop;
        bool replay;
        bool started, looping;
    } cases[] = {
        {"rain1", -1, false, true, true},  {"", -1, false, true, false}, {"rain2", 0, false, true, false},
        {"", 1, false, true, true},        {"rain3", 1, true, true, true}, {"", 0, true, false, false},
        {"rain4", -1, true, true, true},
    };
    for (const Case& c : cases) {
        scenario_state().replayMode = c.replay;
        const int before = Buffers();
        // The handles that are not empty differ from row to row, because reusing one would stop
        // its earlier sound and the number of records would not grow.
        const size_t records = looping_sounds().size();
        ScriptPlaySound(c.looping ? "rain" : "bell", c.handle, 50, c.loop);
        EXPECT_EQ(Buffers() > before, c.started) << c.handle << " " << c.loop;
        EXPECT_EQ(looping_sounds().size(), records + (c.looping ? 1 : 0)) << c.handle << " " << c.loop;
        // When nothing started, the last buffer still belongs to an earlier row and says nothing
        // about this one.
        if (!c.started) continue;
        EXPECT_EQ(LastBuffer().looping, c.looping) << c.handle << " " << c.loop;
        // 50 percent of the full sound volume 10000: 5000 - 10000.
        EXPECT_EQ(LastBuffer().volume, -5000);
    }
}

TEST_F(SoundCommands, FadesToPercentsBeyondTheDevicesRangeStopAtItsEnds) {
    File("sound", "rain");
    File("voice", "BR0001");
    Setting("BRANDEL", 100);
    // The settings have to be written before this call, which reads them.
    scenario::LoadVoiceSettings();
    ronsel::sound::set_effective_volumes(5000, 10000);
    ScriptPlaySound("rain", "a", 100, 1);
    DSSound* rain = g_directSound->FindSound("a");
    ASSERT_NE(rain, nullptr);
    ASSERT_TRUE(ScriptPlayVoice("BR0001"));
    DSSound* voice = voice_list().front();
    // A target is the percentage of the effective volume, less 10000. For 150 the sound gives 7500
    // - 10000 = -2500, while the voice gives 15000 - 10000 = 5000 and is held at 0. The two
    // extreme percentages give products too large for 32 bits, which must not wrap round to the
    // wrong end.
    struct Case {
        int percent;
        int32_t sound, voice;  // the fade targets: half and full scale, held to -10000..0
    } cases[] = {
        {150, -2500, 0},  // 150 % of 5000 is inside the range; of 10000 above it
        {50, -7500, -5000},
        {2147483647, 0, 0},
        {-2147483647 - 1, -10000, -10000},
    };
    for (const Case& c : cases) {
        ScriptFadeSound("a", c.percent, 1.0);
        EXPECT_EQ(rain->fadeTarget, c.sound) << c.percent;
        FadeVoices(c.percent, 1.0);
        EXPECT_EQ(voice->fadeTarget, c.voice) << c.percent;
    }
}

TEST_F(SoundCommands, StoppingByHandleOrAll) {
    File("sound", "rain");
    ScriptPlaySound("rain", "a", 100, 1);
    ScriptPlaySound("rain", "b", 100, 1);
    ScriptPlaySound("rain", "a", 100, 1);  // the handle's first sound stops
    ASSERT_EQ(looping_sounds().size(), 2u);
    // The second "a" was added at the end after the first was removed, which leaves "b" in front.
    EXPECT_EQ(looping_sounds()[0].handle, "b");
    ScriptStopSound("b");
    ASSERT_EQ(looping_sounds().size(), 1u);
    EXPECT_EQ(looping_sounds()[0].handle, "a");
    ScriptPlaySound("rain", "", 100, 1);
    // An empty handle stops every loop, the named "a" as well as the one without a name.
    ScriptStopSound("");
    EXPECT_TRUE(looping_sounds().empty());
    EXPECT_EQ(platform::fake::DSound().live_buffer_count(), 1);  // the primary buffer only
    // No sound volume: nothing starts.
    ronsel::sound::set_effective_volumes(0, 10000);
    const int before = Buffers();
    ScriptPlaySound("rain", "c", 100, 1);
    EXPECT_EQ(Buffers(), before);
}

TEST_F(SoundCommands, VoiceCommandsKeepTheRulesOfTheCharacters) {
    // 16000 bytes at 16000 bytes a second make the length of 1.0 expected below.
    File("voice", "BR0001", 16000);
    Setting("BRANDEL", 60);
    scenario::LoadVoiceSettings();
    // A character with a value was heard once; a secret one (LISETTE) counts as
    // heard from the start; BRANDEL_H is neither until he has a value.
    EXPECT_TRUE(ScriptIsOncePlayVoice("br0001"));
    EXPECT_TRUE(ScriptIsOncePlayVoice("LI0001"));
    EXPECT_FALSE(ScriptIsOncePlayVoice("BH0001"));
    // The settings are not loaded again, so the query has to see the new value by itself. A value
    // of 0 is enough: what counts is that the value exists.
    Setting("BRANDEL_H", 0);
    EXPECT_TRUE(ScriptIsOncePlayVoice("BH0001"));
    EXPECT_FALSE(ScriptIsOncePlayVoice("ZZ0001"));
    EXPECT_EQ(ScriptGetVoiceVolume("BR0001"), 60);
    EXPECT_DOUBLE_EQ(ScriptGetVoiceTime("BR0001"), 1.0);
    EXPECT_EQ(ScriptGetVoiceTime("*"), 0.0);
    scenario_state().replayMode = true;
    const int before = Buffers();
    // The replay answers true without making a buffer, so the script goes on as if the voice had
    // played.
    EXPECT_TRUE(ScriptPlayVoice("BR0001"));
    EXPECT_EQ(Buffers(), before);
    scenario_state().replayMode = false;
    EXPECT_TRUE(ScriptPlayVoice("BR0001"));
    EXPECT_EQ(voice_list().size(), 1u);
}

TEST_F(SoundCommands, AVoiceJoinsThePageBeingBuiltOnlyWhileTheBacklogRecords) {
    File("voice", "BR0001");
    scenario::LoadVoiceSettings();
    // The backlog outlives a single test, so it is emptied here and again at the end.
    ResetBacklog();
    // Off by the scripts' switch (system flag 6), then by the silent replay.
    scenario_state().systemFlags[6] = true;
    EXPECT_TRUE(ScriptPlayVoice("BR0001"));
    scenario_state().systemFlags[6] = false;
    scenario_state().backlogRecordOff = true;
    EXPECT_TRUE(ScriptPlayVoice("BR0001"));
    // Both voices played, yet neither was noted: either switch alone keeps a voice off the page.
    EXPECT_TRUE(GetBacklog().current.voices.empty());
    scenario_state().backlogRecordOff = false;
    EXPECT_TRUE(ScriptPlayVoice("BR0001"));
    EXPECT_EQ(GetBacklog().current.voices, std::vector<std::string>{"BR0001"});
    ResetBacklog();
}

TEST_F(SoundCommands, SoundsGoneWithTheDeviceAreNotTouchedAgain) {
    File("sound", "rain");
    File("voice", "BR0001");
    Setting("BRANDEL", 100);
    scenario::LoadVoiceSettings();
    ScriptPlaySound("rain", "a", 100, 1);
    ASSERT_TRUE(ScriptPlayVoice("BR0001"));
    ASSERT_EQ(voice_list().size(), 1u);
    // One loop and one voice are still listed when their device goes. The calls below must cope
    // with that and still empty both lists; TearDown then repeats the stops and the Destroy.
    DirectSound::Destroy();
    EXPECT_FALSE(IsVoicePlaying());
    RestartLoopSounds();
    StopLoopSounds();
    StopVoices();
    EXPECT_TRUE(looping_sounds().empty());
    EXPECT_TRUE(voice_list().empty());
}

TEST_F(SoundCommands, MoviesDoNotStartInTheReplayOrWhenSwitchedOff) {
    // An entry is put in so that the clearing shows: in the replay the command empties the scene
    // list even though it answers false.
    scene_list().push_back(std::make_unique<SceneEntry>());
    scenario_state().replayMode = true;
    EXPECT_FALSE(ScriptPlayMovie("opening"));
    EXPECT_TRUE(scene_list().empty());
    scenario_state().replayMode = false;
    scenario_state().systemFlags[10] = true;
    EXPECT_FALSE(ScriptPlayMovie("opening"));
    scenario_state().systemFlags[10] = false;
    EXPECT_FALSE(ScriptPlayMovie("missing"));
}

std::vector<std::string> Listing(lua_State* L, const char* call) {
    EXPECT_EQ(luaL_dostring(L, (std::string("t = ") + call).c_str()), 0) << lua_tostring(L, -1);
    std::vector<std::string> names;
    lua_getglobal(L, "t");
    // Lua lists count from 1 and the first nil marks the end.
    for (lua_Integer i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_isnil(L, -1)) break;
        names.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    // The loop leaves by its break with the nil still on the stack, so the nil and the table are
    // both popped.
    lua_pop(L, 2);
    // Sorting makes the comparison independent of the order in which the entries are found.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SoundCommands, FolderListingsOfTheProgramFolder) {
    auto& files = platform::fake::Files();
    files.WriteFile("\\game\\data\\a.txt", "a");
    files.WriteFile("\\game\\data\\b.txt", "b");
    files.WriteFile("\\game\\data\\c.dat", "c");
    // This file brings the folder "deep" into being and shows that a "*.txt" search does not
    // descend into it.
    files.WriteFile("\\game\\data\\deep\\x.txt", "x");
    lua_State* L = luaL_newstate();
    RegisterFindFunctions(L);
    // Each backslash is escaped twice, once for C++ and once for Lua, so the search receives
    // data\*.txt.
    EXPECT_EQ(Listing(L, "_find_file('data\\\\*.txt')"), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The pattern is the second argument here. It matches the files as well, but only the folder
    // is listed.
    EXPECT_EQ(Listing(L, "_find_dir('ignored', 'data\\\\*')"), (std::vector<std::string>{"deep"}));
    // Without arguments the top of the program folder is listed. Other folders may stand there
    // too, so the test only looks for "data" and for the absence of ".".
    const auto top = Listing(L, "_find_dir()");
    EXPECT_NE(std::find(top.begin(), top.end(), "data"), top.end());
    EXPECT_EQ(std::find(top.begin(), top.end(), "."), top.end());
    // A name that leaves the program folder lists nothing.
    EXPECT_TRUE(Listing(L, "_find_file('..\\\\*')").empty());
    lua_close(L);
}

}  // namespace
