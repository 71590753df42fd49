// libFuzzer: a sprite animation file from hostile bytes. The loader must
// refuse it with a log line or load it; every loaded animation is then
// played, updated and drawn on the fake device.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/sound/direct_sound.h"
#include "platform/d3dx/image_codec.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "sprite/sprite_object.h"

namespace {

bool SetUpOnce() {
    win::SetDebugOutputEnabled(false);
    set_logging_enabled(0);
    platform::fake::Install();
    auto& fs = platform::fake::Files();
    const uint32_t pixels[4] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x00FFFFFFu};
    std::vector<uint8_t> png;
    win::dximage::EncodeImage(win::dximage::kFilePng, 2, 2, pixels, 2, true, &png);
    fs.WriteFile("\\game\\sprite\\t.png", std::string(png.begin(), png.end()));
    // A tiny 8 kHz mono wave for the cue "s".
    std::string wave;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wave += char((v >> (8 * i)) & 0xFF);
    };
    wave += "RIFF", put(44, 4), wave += "WAVEfmt ", put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4);
    put(2, 2), put(16, 2), wave += "data", put(8, 4), put(0, 4), put(0, 4);
    fs.WriteFile("\\game\\sound\\s.wav", wave);
    if (!D3DApplication::Create()) return false;
    D3DApplication::Get()->SetDevice(nullptr, &presentation_parameters(), 0, win::D3DDEVTYPE_HAL, 0x46);
    static char window;
    DirectSound::Create(reinterpret_cast<win::HWND>(&window), nullptr);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SetUpOnce();
    (void)ready;
    // The fakes record every call: keep each run's log only.
    platform::fake::D3D9().ClearCalls();
    platform::fake::DSound().ClearEvents();
    platform::fake::Files().WriteFile("\\game\\sprite\\f.spr", std::string(reinterpret_cast<const char*>(data), size));

    ISprite* sprite = ISprite::Create("f", 2);
    if (!sprite) return 0;
    for (const SpriteAnimation& a : sprite->data->animations) {
        if (!sprite->PlayAnimation(&a, kSpriteVisible | kSpritePlaying | kSpriteLoop | kSpriteMirrorX, 0.013)) break;
        for (double dt : {0.0, 0.016, 0.05, 0.3, 0.016}) {
            if (sprite->Update(dt) == 0) return 0;  // an event callback may end it; none is set
            sprite->Draw(true);
            sprite->Draw3D(5);
            sprite->DrawByBlend(5, 255, 0);
            int x, y;
            sprite->GetFramePoint(&x, &y, 0, -1);
        }
    }
    ISprite* copy = sprite->Clone();
    ISprite::Release(sprite);
    copy->Update(0.1);
    ISprite::Release(copy);
    return 0;
}
