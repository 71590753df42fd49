// Sounds by name: the 128-entry cache, volumes, the voice table with its
// alternatives and speaker priorities.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "foundation/files/path_keys.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/game_settings.h"
#include "tests/media/sound/fixtures.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace soundtest;
using platform::fake::DSound;
namespace snd = ronsel::sound;

// Counts calls to CountingPath. The tests read it as the number of cache misses: a sound served
// from memory asks for no path and leaves it unchanged.
int g_paths = 0;
// Draws handed to the sound code in order, front first; once it is empty, Random answers 1.
std::deque<uint32_t> g_random;
std::vector<snd::voice_record_t> g_table;

std::string CountingPath(int key, const char* name) {
    ++g_paths;
    return make_path(key, name);
}
// A name that starts with "mute" stands for a speaker set to level 0; rfind with position 0 is a
// prefix test.
int Level(const char* name, int) { return std::string(name).rfind("mute", 0) == 0 ? 0 : 100; }
uint32_t Random() {
    uint32_t v = g_random.empty() ? 1 : g_random.front();
    if (!g_random.empty()) g_random.pop_front();
    return v;
}
bool Records(std::vector<snd::voice_record_t>& out) {
    out = g_table;
    return true;
}

// Each name gets at most 12 characters, zero-padded by strncpy. A name of exactly 12 would be
// copied without a terminator, so the tests keep theirs short.
snd::voice_record_t Record(int index, int kind, int speaker, int value, const char* n0, const char* n1 = "",
                           const char* n2 = "") {
    snd::voice_record_t r;
    r.index = uint16_t(index);
    r.kind = uint8_t(kind);
    r.speaker = uint8_t(speaker);
    r.value = value;
    std::strncpy(r.name0, n0, 12);
    std::strncpy(r.name1, n1, 12);
    std::strncpy(r.name2, n2, 12);
    return r;
}

class SoundNames : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        static char w;
        ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&w), nullptr), S_OK);
        // These globals outlive a test, so they are reset here; otherwise one test's path count,
        // draws or records would leak into the next.
        g_paths = 0;
        g_random.clear();
        g_table.clear();
        snd::services_t s;
        s.make_path = CountingPath;
        s.speaker_voice_level = Level;
        s.random_u32 = Random;
        s.load_voice_records = Records;
        snd::set_services(s);
        // The first volume governs sound effects and the second voices; 10000 is full volume for
        // both.
        snd::set_effective_volumes(10000, 10000);
        // Forgets a loaded table, so the next lookup calls Records and sees the g_table which the
        // test fills after SetUp.
        snd::unload_voice_table();
        shell::reset_game_settings();
    }
    // Undoes SetUp in reverse: the table and services go before DirectSound, and the base platform
    // goes last.
    void TearDown() override {
        snd::unload_voice_table();
        snd::set_services({});
        DirectSound::Destroy();
        FakePlatformTest::TearDown();
    }
    // The wave is 8000 Hz, mono and 16-bit, or 16000 bytes a second, so the default 800 bytes last
    // 50 ms. Tests give files different sizes to tell from the buffer which one played.
    void Sound(const std::string& folder, const std::string& name, DWORD bytes = 800) {
        platform::fake::Files().WriteFile("\\game\\" + folder + "\\" + name + ".wav",
                                          MakeWave(1, 8000, 16, std::string(bytes, '\x02')));
    }
    // The size of the last buffer created: which file played.
    DWORD LastSize() { return DSound().buffer(DSound().buffer_count()).size; }
    TestTimers timers;
};

TEST_F(SoundNames, CacheEvictsTheLeastRecentlyUsedOf129) {
    for (int i = 0; i <= 128; ++i) Sound("sound", "s" + std::to_string(i));
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(snd::play_se(("s" + std::to_string(i)).c_str())) << i;
        // Gives each entry its own time of last use, so that the least recently used one is
        // unambiguous.
        timers.Advance(1);
    }
    EXPECT_EQ(g_paths, 128);
    EXPECT_TRUE(snd::play_se("s0"));  // now the most recent
    EXPECT_EQ(g_paths, 128);
    timers.Advance(1);
    // The 129th name takes the place of s1, the oldest since s0 was played again. That makes one
    // new path, and the next play of s0 adds none: 129.
    EXPECT_TRUE(snd::play_se("s128"));
    EXPECT_EQ(snd::cache_size(), 128u);
    EXPECT_TRUE(snd::play_se("s0"));
    EXPECT_EQ(g_paths, 129);
    EXPECT_TRUE(snd::play_se("s1"));  // evicted: read again
    EXPECT_EQ(g_paths, 130);
}

TEST_F(SoundNames, NamesShareOneEntryWhateverTheirCaseOrFolder) {
    Sound("sound", "se001");
    auto a = snd::play_se("SE001");
    auto b = snd::play_se("se001");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name, "se001");
    EXPECT_EQ(snd::play_voice_file("se001", 1, 0), a);  // a voice of the same name is the cached sound
    EXPECT_EQ(g_paths, 1);
    // A missing name plays nothing and keeps nothing.
    EXPECT_FALSE(snd::play_se("nothing"));
    // Still just se001: a failed load must not take up a cache entry.
    EXPECT_EQ(snd::cache_size(), 1u);
}

// The engine's own sounds play from the game's sound folder; a game without
// one plays nothing, and the log says so once in the run, as information.
TEST_F(SoundNames, TheEnginesOwnSoundsAreOptional) {
    Sound("sound", "se002", 804);
    const int before = DSound().buffer_count();
    snd::play_engine_sound("se002");
    ASSERT_EQ(DSound().buffer_count(), before + 1);
    EXPECT_EQ(LastSize(), 804u);
    EXPECT_TRUE(DSound().buffer(DSound().buffer_count()).playing);
    snd::play_engine_sound("se001");
    // Asked for twice so that the log check below can tell one message from two.
    snd::play_engine_sound("se001");
    EXPECT_EQ(DSound().buffer_count(), before + 1);
    const std::string told =
        "sound: information: the game has no sound \"se001\" (the engine's own sounds are optional); it is not played\n";
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find(told), std::string::npos) << log;
    // The first and last positions of the text are equal when it occurs exactly once.
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;
    EXPECT_EQ(log.find("is not found"), std::string::npos) << log;
    EXPECT_EQ(log.find("E_FAIL"), std::string::npos) << log;
}

TEST_F(SoundNames, DurationIsWholeSeconds) {
    Sound("voice", "v18", 28800);  // 1.8 s at 16000 bytes a second
    auto h = snd::play_voice("v18");
    ASSERT_TRUE(h);
    // 28800 / 16000 is 1.8, and the fraction is cut off rather than rounded, which would give 2.
    EXPECT_EQ(h->duration, 1.0);
    EXPECT_EQ(h->size, 28800u);
}

TEST_F(SoundNames, VoicePowerDoublesVoicesOnly) {
    // Doubling turns 1000 into 2000, while -20000 would become -40000 and is held at the 16-bit
    // minimum, -32768, instead of wrapping round to a positive sample. The second file has another
    // name because the cache goes by name alone.
    platform::fake::Files().WriteFile("\\game\\voice\\loud.wav", MakeWave(1, 8000, 16, Pcm16({1000, -20000})));
    platform::fake::Files().WriteFile("\\game\\sound\\plain.wav", MakeWave(1, 8000, 16, Pcm16({1000, -20000})));
    shell::game_settings().VoicePower = 1;
    ASSERT_TRUE(snd::play_voice("loud"));
    auto c = DSound().buffer(DSound().buffer_count()).contents;
    EXPECT_EQ(std::string(c.begin(), c.end()), Pcm16({2000, -32768}));
    ASSERT_TRUE(snd::play_se("plain"));
    c = DSound().buffer(DSound().buffer_count()).contents;
    EXPECT_EQ(std::string(c.begin(), c.end()), Pcm16({1000, -20000}));
}

TEST_F(SoundNames, VolumesPanAndSelfRelease) {
    Sound("sound", "se");
    snd::set_effective_volumes(8000, 10000);
    ASSERT_TRUE(snd::play_se("se", 0.5, -0.5));
    int id = DSound().buffer_count();
    // A copy taken while the sound plays; the release further down is read from the fake again.
    auto b = DSound().buffer(id);
    EXPECT_EQ(b.flags & DSBCAPS_CTRLPAN, DSBCAPS_CTRLPAN);
    EXPECT_EQ(b.pan, LinearToPan(-0.5));
    // Volume 8000 is 2000 below full, hence -2000 millibels, which the play factor 0.5 then scales
    // further.
    EXPECT_EQ(b.volume, ScaleMillibel(-2000, 0.5));
    EXPECT_TRUE(b.playing);
    // Far past the 50 ms of the sound, so the finished buffer must have been released without any
    // call from the test.
    timers.Advance(1000);
    EXPECT_TRUE(DSound().buffer(id).released);
    // Nothing plays at factor 0 or volume 0.
    EXPECT_FALSE(snd::play_se("se", 0.0));
    snd::set_effective_volumes(0, 10000);
    EXPECT_FALSE(snd::play_se("se"));
}

TEST_F(SoundNames, VoicesNeedTheSpeakerUnlessStarred) {
    Sound("voice", "alice01");
    Sound("voice", "mute01");
    Sound("sound", "bell");
    EXPECT_TRUE(snd::play_voice("alice01"));
    // The file exists, so the speaker's level of 0 is what stops it.
    EXPECT_FALSE(snd::play_voice("mute01"));
    // The star is stripped and the rest is looked up in the sound folder, the one place where bell
    // exists; a star alone leaves no name to play.
    EXPECT_TRUE(snd::play_voice("*bell"));
    EXPECT_FALSE(snd::play_voice("*"));
    snd::set_effective_volumes(10000, 0);
    g_paths = 0;
    // Without this, alice01 from the cache would keep the path count at 0 even if the voice volume
    // were not checked first.
    snd::clear_cache();
    EXPECT_FALSE(snd::play_voice("alice01"));
    EXPECT_FALSE(snd::play_table_voice(1, 0, 1, 1, 0));
    EXPECT_EQ(g_paths, 0);  // no file read
}

TEST_F(SoundNames, RecordAlternatives) {
    Sound("voice", "a0", 800);
    Sound("voice", "a1", 802);
    Sound("voice", "a2", 804);
    Sound("sound", "star", 806);
    g_table = {Record(5, 1, 3, 0, "a0", "a1", "a2"), Record(6, 1, 3, 0, "a0", "a1"),
               Record(7, 1, 3, 0, "*star"), Record(8, 1, 3, 0, "a0", "gone", "")};
    struct Case {
        int index;
        std::vector<uint32_t> draws;
        DWORD played;
    } cases[] = {
        {5, {1}, 804},     // 1 mod 3: name2
        {5, {3, 4}, 802},  // name2 passed (0), name1 taken (4 mod 3)
        {5, {0, 6}, 800},  // both passed: name0
        {6, {1}, 802},     // one alternative: mod 2
        {6, {2}, 800},
        {7, {}, 806},      // "*": the sound folder, no speaker check
        {8, {1}, 800},     // the alternative is missing: name0
    };
    for (auto& c : cases) {
        // The number of draws matters as much as their values: name2 takes the first, and a second
        // is used when that one is a multiple of 3.
        g_random.assign(c.draws.begin(), c.draws.end());
        ASSERT_TRUE(snd::play_table_voice(c.index, 1, 3, 1, 0)) << c.index;
        EXPECT_EQ(LastSize(), c.played) << c.index;
        EXPECT_TRUE(g_random.empty());
    }
    EXPECT_FALSE(snd::play_table_voice(9, 1, 3, 1, 0));  // no record
    EXPECT_FALSE(snd::play_table_voice(0, 1, 3, 1, 0));
}

TEST_F(SoundNames, TheVoiceTableFileIsReadAndSorted) {
    // load_voice_records is left unset, so the table has to come from the data file written below.
    snd::services_t services;
    services.make_path = CountingPath;
    services.speaker_voice_level = Level;
    services.random_u32 = Random;  // "btVoice" from the data folder this time
    snd::set_services(services);
    snd::unload_voice_table();
    // Written with index 9 before 3, so that finding both does not rest on the order in the file.
    std::vector<snd::voice_record_t> records = {Record(9, 2, 4, 0, "late"), Record(3, 2, 4, 0, "early")};
    std::string file = "FLD1";
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The header is the four-byte tag and three 32-bit numbers, 16 bytes in all: the whole size 16
    // + 88 = 104, the record size 44 and the count 2.
    file += u32(16 + 44 * 2) + u32(44) + u32(2);
    // Copies the structs as they lie in memory, which works as long as a record is exactly 44
    // bytes: 8 for the numbers and three names of 12.
    file += std::string(reinterpret_cast<const char*>(records.data()), 44 * 2);
    platform::fake::Files().WriteFile("\\game\\data\\btVoice.dat", file);
    Sound("voice", "early", 900);
    ASSERT_NE(snd::find_voice(3, 2, 4), nullptr);
    EXPECT_STREQ(snd::find_voice(3, 2, 4)->name0, "early");
    EXPECT_NE(snd::find_voice(9, 2, 4), nullptr);
    EXPECT_EQ(snd::find_voice(4, 2, 4), nullptr);
    EXPECT_TRUE(snd::play_table_voice(3, 2, 4, 1, 0));
    EXPECT_EQ(LastSize(), 900u);
}

TEST_F(SoundNames, CandidatesAreTriedByPriority) {
    Sound("voice", "p2", 800);
    Sound("voice", "p0", 802);
    Sound("voice", "p1", 804);
    // The records with index 0 hold each speaker's priority in value, lowest first: speaker 2 has
    // 0, speaker 3 has 1 and speaker 1 has 2. The files are named after these priorities.
    g_table = {Record(0, 0, 1, 2, ""),  Record(0, 0, 2, 0, ""),  Record(0, 0, 3, 1, ""),
               Record(4, 0, 1, 0, "p2"), Record(4, 0, 2, 0, "p0"), Record(4, 0, 3, 0, "p1")};
    // The last request matches no record and must be passed over without spoiling the choice.
    std::vector<snd::voice_request_t> q = {{4, 0, 1}, {4, 0, 2}, {4, 0, 3}, {9, 9, 9}};
    g_random = {7, 8, 9};
    auto r = snd::play_queued_voice(q, 1, 0);
    ASSERT_TRUE(r.handle);
    EXPECT_EQ(r.speaker, 2);
    EXPECT_EQ(r.index, 4);
    EXPECT_EQ(LastSize(), 802u);
    // The whole queue is used up, including the requests that were not played.
    EXPECT_TRUE(q.empty());
    // The priority-0 speaker unheard (level 0): the next priority plays.
    platform::fake::Files().Delete("\\game\\voice\\p0.wav");
    // The file is gone, but p0 would still play from memory; with the cache emptied, speaker 2
    // fails and priority 1, speaker 3, is next.
    snd::clear_cache();
    q = {{4, 0, 1}, {4, 0, 2}, {4, 0, 3}};
    r = snd::pick_voice(q, 1, 0);
    EXPECT_EQ(r.speaker, 3);
    // One request: its own fields, played or not.
    r = snd::pick_voice({{9, 9, 9}}, 1, 0);
    EXPECT_FALSE(r.handle);
    EXPECT_EQ(r.index, 9);
}

}  // namespace
