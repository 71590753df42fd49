// Fuzz target: the part player over an anime pack given as the input. Every
// animation is started, its frames decoded, placed (turned about the
// figure's own height, flipped) and measured, and its time advanced with the
// end hook set, on the in-memory file system without a device.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/game_data_support.h"
#include "sprite/articulated/articulated.h"

namespace {

// The project's folder in the program folder of the in-memory file system.
std::string Folder() { return program_folder_path() + "articulated\\f\\"; }

// Once per process, from whichever comes first: the initialisation or the first input.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzzgame::SetUpOnce();
    auto& files = platform::fake::Files();
    files.WriteFile(Folder() + "f.sspj",
                    "<SpriteStudioProject><cellmapNames><value>m.ssce</value></cellmapNames><animepackNames>"
                    "<value>f.ssae</value></animepackNames></SpriteStudioProject>");
    files.WriteFile(Folder() + "m.ssce",
                    "<SpriteStudioCellMap><name>m</name><imagePath>m.png</imagePath><cells>"
                    "<cell><name>a</name><pos>0 0</pos><size>8 8</size><pivot>0.5 -0.5</pivot></cell>"
                    "<cell><name>b</name><pos>8 0</pos><size>4 16</size><rotated>1</rotated></cell>"
                    "</cells></SpriteStudioCellMap>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    platform::fake::Files().WriteFile(Folder() + "f.ssae",
                                      std::string(reinterpret_cast<const char*>(data), size));
    auto player = articulated::CArticulated::Create("f\\f", 1);
    if (!player || !player->project()) return 0;
    int ends = 0;
    player->onEnd = [&ends](const articulated::CArticulated::Ptr&, double) { ++ends; };
    for (auto& pack : player->project()->animePacks)
        for (auto& animation : pack->animeList) {
            if (!player->SetAnimation({pack.get(), animation.get()}, false, 0)) continue;
            player->SetPosition(100, 100, 0.5f);
            player->SetScalar(0.5f);
            player->SetRotationPivot(std::nanf(""));
            player->SetFlag(true);
            articulated::BoundsF bounds;
            const int frames = animation->settings.frameCount;
            for (int f = 0; f < frames && f < 64; ++f) {
                const double fps = animation->settings.fps > 0 ? animation->settings.fps : 1;
                player->SetAnimation({pack.get(), animation.get()}, true, (f + 0.5) / fps);
                player->GetBounds(bounds, nullptr);
            }
            player->SetAnimation({pack.get(), animation.get()}, false, 0);
            player->Update(0.5);
            player->GetBounds(bounds, nullptr, {articulated::kBlendAdd});
        }
    return 0;
}
