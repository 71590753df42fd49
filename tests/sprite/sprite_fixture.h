// Sprites on the fake device and the fake sound device, with sprite files,
// pictures and sound cues written into the fake game folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/start_values.h"
#include "media/d3d/d3d_texture.h"
#include "media/sound/direct_sound.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_object.h"
#include "tools/common/sprite_file_writer.h"
#include "tests/media/d3d/texture_support.h"

namespace spritefile {

class SpriteTest : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        static char window;
        ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&window), nullptr), S_OK);
        shell::game_settings().MipMap = 1;
    }
    void TearDown() override {
        while (ISprite::GetListBegin() != ISprite::GetListEnd()) delete *ISprite::GetListBegin();
        EXPECT_TRUE(sprite_data_list().empty());
        DirectSound::Destroy();
        FakeDeviceTest::TearDown();
    }

    void PutSprite(const std::string& name, const SpriteFileDesc& desc) { PutSpriteBytes(name, WriteSpriteFile(desc)); }
    void PutSpriteBytes(const std::string& name, const std::string& bytes) {
        platform::fake::Files().WriteFile("\\game\\sprite\\" + name + ".spr", bytes);
    }
    // A one-second 8 kHz mono wave as a sound cue.
    void PutCue(const std::string& name) {
        std::string w = "RIFF";
        auto add32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
        auto add16 = [&](uint16_t v) { w += char(v & 0xFF), w += char(v >> 8); };
        add32(36 + 16000);
        w += "WAVEfmt ";
        add32(16);
        add16(1), add16(1), add32(8000), add32(16000), add16(2), add16(16);
        w += "data";
        add32(16000);
        w += std::string(16000, '\0');
        platform::fake::Files().WriteFile("\\game\\sound\\" + name + ".wav", w);
    }
    // A sprite texture picture in the sprite folder.
    void PutPicture(const std::string& name, uint32_t w = 64, uint32_t h = 64) {
        Put("sprite\\" + name, imagetest::Encode(win::dximage::kFilePng, w, h, imagetest::Pattern(w, h, true), true));
    }

    // Loads a file into fresh data; null (data released) on failure.
    SpriteData* Load(const std::string& name) {
        auto* d = new SpriteData();
        if (!LoadSpriteFile(make_path(11, name.c_str()), d, 1)) {
            d->Release();
            return nullptr;
        }
        return d;
    }

    // The command words of an animation, end word included.
    static std::vector<uint16_t> Words(const SpriteAnimation& a) {
        const size_t name = 2 * ((std::strlen(a.name) + 2) / 2);
        const uint8_t* p = a.block + 2 + name;
        const uint8_t* end = a.block + (a.block[0] | (a.block[1] << 8));
        std::vector<uint16_t> w;
        for (; p + 1 < end; p += 2) w.push_back(uint16_t(p[0] | (p[1] << 8)));
        return w;
    }

    // One picture, cells of the given frames, and the animations.
    static SpriteFileDesc Simple(const std::vector<AnimationRecord>& animations, std::string magic = "SPA2") {
        SpriteFileDesc d;
        d.magic = std::move(magic);
        d.textures = {{"tex.png", 0}};
        for (uint16_t f = 0; f < 10; ++f) d.cells.push_back({0, f, 0, 0, 16, 16, -8, -16});
        d.animations = animations;
        return d;
    }
};

}  // namespace spritefile
