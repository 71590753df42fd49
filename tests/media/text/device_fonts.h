// Fonts served by a d3d_font_device_t on a Direct3D device, with GDI+ running.
#pragma once
#include <memory>

#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"

namespace fonttest {

class DeviceFonts {
public:
    // Serves fonts from dev; false when GDI+ does not start. The metric caches
    // are fresh: the fixture's state reset empties them.
    bool Start(IDirect3DDevice9* dev) {
        device_ = std::make_unique<d3d_font_device_t>(dev);
        set_font_device(device_.get());
        return GDIPLUS::Initialize();
    }
    // Releases every font, stops GDI+ and stops serving fonts.
    void Stop() {
        D3DFont_ReleaseAll();
        GDIPLUS::Shutdown();
        set_font_device(nullptr);
        device_.reset();
    }

private:
    std::unique_ptr<d3d_font_device_t> device_;
};

}  // namespace fonttest
