// One frame of a 64-part animation a call: advancing the time, decoding the
// key frames of every part (linear position, rotation, alpha and colour
// tracks under a parent) and placing the vertices, as a player does every
// frame that changes. On the in-memory file system, without a device.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "sprite/articulated/articulated.h"

namespace {

constexpr int kParts = 64;

// The value is pasted in unescaped, so it may itself be markup, as the cell name and colour values
// are.
std::string Key(int time, const std::string& value) {
    return "<key time=\"" + std::to_string(time) + "\" ipType=\"linear\"><value>" + value + "</value></key>";
}

// The keys stand at 0 and 60 while the frames run from 0 to 59, so every frame after the first
// lies between two keys: POSX from 0 to 40 gives 20 at time 30.
std::string Track(const char* tag, const std::string& a, const std::string& b) {
    return std::string("<attribute tag=\"") + tag + "\">" + Key(0, a) + Key(60, b) + "</attribute>";
}

// The files refer to one another by name: the project lists m.ssce and b.ssae, and each CELL key
// names cell c of the map, so a rename has to be made in every place. Needs the fake file system
// installed.
void WriteProject() {
    const std::string folder = program_folder_path() + "articulated\\b\\";
    auto& files = platform::fake::Files();
    files.WriteFile(folder + "b.sspj",
                    "<SpriteStudioProject><cellmapNames><value>m.ssce</value></cellmapNames><animepackNames>"
                    "<value>b.ssae</value></animepackNames></SpriteStudioProject>");
    files.WriteFile(folder + "m.ssce",
                    "<SpriteStudioCellMap><name>m</name><imagePath>m.png</imagePath><cells><cell><name>c</name>"
                    "<pos>0 0</pos><size>16 16</size><pivot>0 0</pivot></cell></cells></SpriteStudioCellMap>");
    std::string parts, animes;
    for (int i = 0; i < kParts; ++i) {
        const std::string name = "p" + std::to_string(i);
        // Part 0 is the root, with parent -1; part i hangs under (i - 1) / 4, at most four
        // children to a parent. Part 63 goes up through 15 and 3 to 0, and a parent comes before
        // its children in the list.
        parts += "<value><name>" + name + "</name><arrayIndex>" + std::to_string(i) + "</arrayIndex><parentIndex>" +
                 std::to_string(i == 0 ? -1 : (i - 1) / 4) +
                 "</parentIndex><type>normal</type><alphaBlendType>mix</alphaBlendType><show>1</show></value>";
        std::string tracks = "<attribute tag=\"CELL\">" + Key(0, "<name>c</name>") +
                             "</attribute><attribute tag=\"HIDE\">" + Key(0, "0") + "</attribute>" +
                             Track("POSX", "0", "40") + Track("POSY", "0", "-20") + Track("ROTZ", "0", "360") +
                             Track("ALPH", "1", "0.5");
        // One part in four, 16 of the 64, also carries a colour track from opaque white to
        // half-transparent red.
        if (i % 4 == 0)
            tracks += Track("VCOL", "<target>whole</target><color><rgba>FFFFFFFF</rgba></color>",
                            "<target>whole</target><color><rgba>80FF0000</rgba></color>");
        animes += "<partAnime><partName>" + name + "</partName><attributes>" + tracks + "</attributes></partAnime>";
    }
    // 60 frames at 60 a second last one second, so the loop's step of 1/60 is one frame.
    files.WriteFile(folder + "b.ssae",
                    "<SpriteStudioAnimePack><name>b</name><Model><partList>" + parts +
                        "</partList></Model><cellmapNames><value>m.ssce</value></cellmapNames><animeList><anime>"
                        "<name>a</name><settings><fps>60</fps><frameCount>60</frameCount><sortMode>prio</sortMode>"
                        "</settings><partAnimes>" + animes + "</partAnimes></anime></animeList></SpriteStudioAnimePack>");
}

void BM_DecodeAndPlaceFrame(benchmark::State& state) {
    platform::fake::Install(platform::fake::kClock | platform::fake::kFiles | platform::fake::kSettings);
    // Log and debug output are turned off so that writing messages does not add to the measured
    // time.
    set_logging_enabled(0);
    win::SetDebugOutputEnabled(false);
    WriteProject();
    auto player = articulated::CArticulated::Create("b\\b", 1);
    if (!player) {
        state.SkipWithError("the project did not load");
        return;
    }
    player->SetPosition(512, 288, 0.5f);
    // Done before the timed loop, so the work of this first update stays out of the figure.
    player->Update(0);
    for (auto _ : state) {
        player->Update(1.0 / 60.0);  // one frame on: decoding is due
        player->Refresh(nullptr);
        benchmark::DoNotOptimize(player->slots().data());
    }
    // Read after the loop, so it shows how many parts the last frame put in the draw list.
    state.counters["drawn_parts"] = double(player->draw_list().size());
    // The player goes while the fake platform it was created on is still installed.
    player.reset();
    platform::fake::Uninstall();
}
BENCHMARK(BM_DecodeAndPlaceFrame);

}  // namespace

BENCHMARK_MAIN();
