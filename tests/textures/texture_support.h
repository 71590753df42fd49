// A fake device with the texture fixtures' files in the fake file system.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/image_cache.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/game_settings.h"
#include "tests/support/fake_platform.h"
#include "tests/textures/image_fixtures.h"

namespace texturetest {

using platform::fake::D3D9;
using namespace imagetest;

// Prepares folders, settings and an empty image cache on the fakes, and leaves the device to the
// test. A test normally puts its images in place, calls MakeDevice, loads through the application,
// then checks the log or the recorded Direct3D calls.
class FakeDeviceTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // CreateDirectoryA makes one level at a time, so the parent comes first.
        CreateDirectoryA("\\documents\\Quellmoor", nullptr);
        CreateDirectoryA("\\documents\\Quellmoor\\orven4", nullptr);
        reset_presentation_parameters();
        shell::reset_game_settings();
        // Set after the reset, which would otherwise overwrite it.
        shell::game_settings().EnableImageCache = 1;
        ImageCache::Instance().Clear();
    }
    void TearDown() override {
        // The application and the cached images go before the base class takes the fake platform
        // down.
        D3DApplication::Delete();
        ImageCache::Instance().Clear();
        FakePlatformTest::TearDown();
    }
    D3DApplication* MakeDevice() {
        // ASSERT macros cannot be used in a function that returns a value, so a failure here is
        // recorded and the function goes on.
        EXPECT_TRUE(D3DApplication::Create());
        D3DApplication* app = D3DApplication::Get();
        EXPECT_EQ(app->SetDevice(nullptr, &presentation_parameters(), 0, D3DDEVTYPE_HAL, 0x46), D3D_OK);
        return app;
    }
    // Valid only after MakeDevice, since the application pointer is used unchecked.
    IDirect3DDevice9* device() { return D3DApplication::Get()->device; }
    std::string Log() { return platform::fake::Files().ReadFile(get_log_path()).value_or(""); }
    // Matches the end of a line, not the whole of it: "loaded" is also found in "file loaded\r\n".
    bool Logged(const std::string& line) { return Log().find(line + "\r\n") != std::string::npos; }
    void Put(const std::string& name, const Bytes& bytes) {
        platform::fake::Files().WriteFile("\\game\\" + name, Str(bytes));
    }
    void PutPng(const std::string& name, uint32_t w, uint32_t h, bool alpha = false) {
        Put(name, Encode(win::dximage::kFilePng, w, h, Pattern(w, h, alpha), alpha));
    }
    void PutSolid(const std::string& name, uint32_t w, uint32_t h, uint32_t argb) {
        Put(name, Encode(win::dximage::kFilePng, w, h, Solid(w, h, argb), true));
    }
    // Counts the recorded calls with exactly this name; each comparison adds 0 or 1.
    int Calls(const std::string& name) {
        int n = 0;
        for (auto& c : D3D9().calls()) n += c.name == name;
        return n;
    }
};

// Level-0 pixels of a texture as 32-bit words (A8R8G8B8/X8R8G8B8 only).
inline std::vector<uint32_t> Level0(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    // A null texture or a missing level gives an empty vector, which a test can check before
    // indexing.
    if (!t || FAILED(t->GetSurfaceLevel(0, &s))) return {};
    UINT pitch = 0;
    auto bytes = platform::fake::FakeD3D9::SurfaceBytes(s, &pitch);
    D3DSURFACE_DESC d;
    s->GetDesc(&d);
    s->Release();
    std::vector<uint32_t> px(size_t(d.Width) * d.Height);
    // The source steps by pitch and the result by width: at width 2 and pitch 8, pixel (1, 1) is
    // read from byte 12 and stored in px[3].
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) std::memcpy(&px[size_t(y) * d.Width + x], bytes.data() + y * pitch + x * 4, 4);
    return px;
}

}  // namespace texturetest
