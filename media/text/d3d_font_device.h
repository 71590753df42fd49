// Fonts on the Direct3D device: glyph textures are one-level managed
// textures, glyphs are pre-transformed quads modulated by the text colour and
// alpha-blended over the render target. Quads of one texture are queued and
// drawn together at the next flush or texture change.
#pragma once
#include <vector>

#include "media/text/font_device.h"
#include "platform/d3d9/d3d9.h"

class d3d_font_device_t final : public font_device_t {
public:
    // device null: the device of the D3DApplication instance, when there is one.
    explicit d3d_font_device_t(win::IDirect3DDevice9* device = nullptr) : device_(device) {}

    win::HRESULT create_texture(int size, uint32_t format, const std::string& name,
                                std::shared_ptr<glyph_texture_t>* out) override;
    win::HRESULT render_target_size(int* width, int* height) override;
    // Through the texture loader (managed pool, the image's own format); with
    // "MipMap" on, three mip levels.
    win::HRESULT load_icon_image(const std::string& path, std::shared_ptr<icon_texture_t>* out) override;
    bool mip_map_setting() override;
    win::HRESULT flush() override;

    win::IDirect3DDevice9* device() const;

    struct vertex_t {
        float x, y, z, rhw;
        win::D3DCOLOR color;
        float u, v;
    };
    // Whether a fully transparent glyph texel drawn now (with the states
    // flush sets) leaves the render target as it was.
    bool transparent_texels_leave_target(win::IDirect3DDevice9* device);
    // Queues one quad of the texture (flushing another texture's quads first).
    win::HRESULT queue(win::IDirect3DDevice9* device, win::IDirect3DTexture9* texture, const vertex_t (&quad)[4]);

private:
    win::IDirect3DDevice9* device_;
    win::IDirect3DDevice9* batch_device_ = nullptr;
    win::IDirect3DTexture9* batch_texture_ = nullptr;
    std::vector<vertex_t> batch_;
    bool batch_skips_transparent_ = false;  // transparent_texels_leave_target for the batch begun
};

// The device fonts use unless a test installs another.
font_device_t& application_font_device();
