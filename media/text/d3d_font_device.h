// Fonts on the Direct3D device: glyph textures are one-level managed
// textures, glyphs are pre-transformed quads modulated by the text colour and
// alpha-blended over the render target.
#pragma once
#include "media/text/font_device.h"
#include "platform/d3d9/d3d9.h"

class d3d_font_device_t final : public font_device_t {
public:
    // device null: the device of the D3DApplication instance, when there is one.
    explicit d3d_font_device_t(win::IDirect3DDevice9* device = nullptr) : device_(device) {}

    win::HRESULT create_texture(int size, uint32_t format, const std::string& name,
                                std::shared_ptr<glyph_texture_t>* out) override;
    win::HRESULT render_target_size(int* width, int* height) override;
    // Icon images come with the texture loader; until it is wired none load.
    win::HRESULT load_icon_image(const std::string& path, std::shared_ptr<icon_texture_t>* out) override;
    bool mip_map_setting() override { return false; }

    win::IDirect3DDevice9* device() const;

private:
    win::IDirect3DDevice9* device_;
};

// The device fonts use unless a test installs another.
font_device_t& application_font_device();
