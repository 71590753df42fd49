#include "media/text/font_device.h"

#include <atomic>

namespace {

// No device: every request fails as texture creation does without one.
class no_font_device_t final : public font_device_t {
public:
    win::HRESULT create_texture(int, uint32_t, const std::string&, std::shared_ptr<glyph_texture_t>*) override {
        return font_result::INVALIDCALL;
    }
    win::HRESULT render_target_size(int*, int*) override { return font_result::INVALIDCALL; }
    win::HRESULT load_icon_image(const std::string&, std::shared_ptr<icon_texture_t>*) override {
        return font_result::INVALIDCALL;
    }
    bool mip_map_setting() override { return false; }
};

no_font_device_t g_none;
std::atomic<font_device_t*> g_default{nullptr};
std::atomic<font_device_t*> g_current{nullptr};

}  // namespace

font_device_t& font_device() {
    if (font_device_t* d = g_current.load(std::memory_order_acquire)) return *d;
    if (font_device_t* d = g_default.load(std::memory_order_acquire)) return *d;
    return g_none;
}

void set_font_device(font_device_t* device) { g_current.store(device, std::memory_order_release); }

void set_default_font_device(font_device_t* device) { g_default.store(device, std::memory_order_release); }
