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
#include "tests/support/fake_application.h"
#include "tests/media/d3d/image_fixtures.h"

namespace texturetest {

using platform::fake::D3D9;
using namespace imagetest;

// Gives texture tests an application on the fake Direct3D device, with the image cache on and
// empty at the start. Tests put encoded pictures under the game folder, load them through the code
// under test, then look at the recorded device calls or read the pixels back with Level0. Settings
// and cache are shared by the whole process, so they are set up afresh for each test.
class FakeDeviceTest : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        shell::reset_game_settings();
        // Comes after the reset, which would otherwise undo it.
        shell::game_settings().EnableImageCache = 1;
        ImageCache::Instance().Clear();
    }
    void TearDown() override {
        // The application goes first, while the base fixture's fakes are still in place.
        D3DApplication::Delete();
        ImageCache::Instance().Clear();
        FakeApplicationTest::TearDown();
    }
    // Needs an existing application, as Get's result is used unchecked.
    IDirect3DDevice9* device() { return D3DApplication::Get()->device; }
    void Put(const std::string& name, const Bytes& bytes) {
        platform::fake::Files().WriteFile("\\game\\" + name, Str(bytes));
    }
    void PutPng(const std::string& name, uint32_t w, uint32_t h, bool alpha = false) {
        Put(name, Encode(win::dximage::kFilePng, w, h, Pattern(w, h, alpha), alpha));
    }
    void PutSolid(const std::string& name, uint32_t w, uint32_t h, uint32_t argb) {
        Put(name, Encode(win::dximage::kFilePng, w, h, Solid(w, h, argb), true));
    }
    int Calls(const std::string& name) {
        int n = 0;
        for (auto& c : D3D9().calls()) n += c.name == name;
        return n;
    }
};

// Level-0 pixels of a texture as 32-bit words (A8R8G8B8/X8R8G8B8 only).
inline std::vector<uint32_t> Level0(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    // A null texture or a failed call gives an empty vector. On success the surface carries a
    // reference, released below.
    if (!t || FAILED(t->GetSurfaceLevel(0, &s))) return {};
    UINT pitch = 0;
    auto bytes = platform::fake::FakeD3D9::SurfaceBytes(s, &pitch);
    D3DSURFACE_DESC d;
    s->GetDesc(&d);
    s->Release();
    std::vector<uint32_t> px(size_t(d.Width) * d.Height);
    // Rows start pitch bytes apart, which may exceed Width * 4; the result is packed without that
    // padding.
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) std::memcpy(&px[size_t(y) * d.Width + x], bytes.data() + y * pitch + x * 4, 4);
    return px;
}

}  // namespace texturetest
