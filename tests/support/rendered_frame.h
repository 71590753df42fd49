// Frames rendered by the real OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa)
// and read back pixel by pixel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/fake_platform.h"

namespace testsupport {

// Colours the rendered tests draw with, as 0xRRGGBB.
inline constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kCyan = 0x00FFFF;
inline constexpr uint32_t kMagenta = 0xFF00FF, kYellow = 0xFFFF00, kOrange = 0xFF8000, kPurple = 0x8000FF;
inline constexpr uint32_t kGrey = 0x808080;

// A pre-transformed vertex with a diffuse colour and one texture coordinate
// pair, the layout of screen-space quads.
struct ScreenVertex {
    float x, y, z, rhw;
    win::D3DCOLOR color;
    float u, v;
};
inline constexpr win::DWORD kScreenFVF = win::D3DFVF_XYZRHW | win::D3DFVF_DIFFUSE | win::D3DFVF_TEX1;

// A windowed, discarding X8R8G8B8 back buffer of width x height; with a D24S8
// depth-stencil buffer when asked, and the given presentation flags.
win::D3DPRESENT_PARAMETERS WindowedBackBuffer(win::UINT width, win::UINT height, bool depth_stencil,
                                              win::DWORD flags = 0);

// Whether red, green and blue of two colours each differ by at most tol.
inline bool Near(uint32_t a, uint32_t b, int tol = 2) {
    for (int s = 0; s < 24; s += 8) {
        int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d < -tol || d > tol) return false;
    }
    return true;
}

// A system-memory copy of the device's first render target.
class FrameReadback {
public:
    FrameReadback() = default;
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;
    ~FrameReadback() { Release(); }

    // Makes the copy surface for a width x height X8R8G8B8 target.
    win::HRESULT Create(win::IDirect3DDevice9* dev, win::UINT width, win::UINT height);
    // Frees the surface; call before the device goes.
    void Release();
    // The whole target now, row by row (0xAARRGGBB words).
    std::vector<uint32_t> Read();

private:
    win::IDirect3DDevice9* dev_ = nullptr;
    win::IDirect3DSurface9* surface_ = nullptr;
    win::UINT width_ = 0, height_ = 0;
};

// The real platform (no fakes, debug output quiet) and a device made with
// Direct3DCreate9 on it: lighting and depth test off, frames read back.
class OffscreenDeviceTest : public ::testing::Test {
protected:
    OffscreenDeviceTest(win::UINT width, win::UINT height, bool depth_stencil)
        : width_(width), height_(height), depth_stencil_(depth_stencil) {}
    void SetUp() override;
    void TearDown() override;

    std::vector<uint32_t> Read() { return frame_.Read(); }

    win::IDirect3D9* d3d_ = nullptr;
    win::IDirect3DDevice9* dev_ = nullptr;

private:
    win::UINT width_, height_;
    bool depth_stencil_;
    FrameReadback frame_;
};

// The real platform with the engine's D3DApplication on an offscreen
// width x height back buffer (with depth-stencil): lighting, depth test and
// culling off, a scene begun, a scratch folder for files; frames read back.
class OffscreenApplicationTest : public ::testing::Test {
protected:
    OffscreenApplicationTest(win::UINT width, win::UINT height) : width_(width), height_(height) {}
    void SetUp() override;
    void TearDown() override;

    // The colour (0x00RRGGBB) of one pixel of the frame now.
    uint32_t Pixel(win::UINT x, win::UINT y) { return frame_.Read()[y * width_ + x] & 0x00FFFFFF; }
    // The whole frame now (0xAARRGGBB, rows top down).
    std::vector<uint32_t> Read() { return frame_.Read(); }

    std::unique_ptr<ScratchDir> scratch_;
    win::IDirect3DDevice9* dev_ = nullptr;
    FrameReadback frame_;
    // The window the device presents to (set before SetUp); null: the device's own hidden one.
    win::HWND device_window_ = nullptr;

private:
    win::UINT width_, height_;
};

}  // namespace testsupport
