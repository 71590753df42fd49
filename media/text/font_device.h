// What fonts need of the drawing device: square glyph textures of one of the
// glyph formats (locked by rectangle, drawn as modulated rectangles), the size
// of render target 0, and icon images. The device layer installs its own;
// until then every request fails as it does without a device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/types.h"

// Texture formats of glyph textures (the Direct3D format numbers).
namespace glyph_format {
inline constexpr uint32_t A8R8G8B8 = 21;
inline constexpr uint32_t A4R4G4B4 = 26;
inline constexpr uint32_t A8L8 = 51;
inline constexpr uint32_t A4L4 = 52;
}  // namespace glyph_format

struct float_rect_t {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class glyph_texture_t {
public:
    virtual ~glyph_texture_t() = default;
    virtual uint32_t format() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Level 0, one rectangle (null = whole), rows of the texture's pitch.
    virtual win::HRESULT lock(const win::RECT* rect, void** bits, int* pitch) = 0;
    virtual win::HRESULT unlock() = 0;
    // Draws the source texels into the destination rectangle of the current
    // render target, modulated by the colour.
    virtual win::HRESULT draw(const float_rect_t& source, const float_rect_t& destination, uint32_t colour) = 0;
    // The same, where every source texel outside `ink` is fully transparent:
    // a device whose blending leaves the target as it was under such texels
    // may draw only the part inside.
    virtual win::HRESULT draw_inked(const float_rect_t& source, const float_rect_t& destination, const win::RECT& ink,
                                    uint32_t colour) {
        (void)ink;
        return draw(source, destination, colour);
    }
};

class icon_texture_t {
public:
    virtual ~icon_texture_t() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const std::string& name() const = 0;
    // point: point filtering (else linear); mip: linear mip filter.
    virtual win::HRESULT draw(const float_rect_t& source, const float_rect_t& destination, uint32_t colour,
                              bool point, bool mip) = 0;
};

class font_device_t {
public:
    virtual ~font_device_t() = default;
    // A one-level managed texture of exactly that format, or
    // WRONGTEXTUREFORMAT when the device would give another one.
    virtual win::HRESULT create_texture(int size, uint32_t format, const std::string& name,
                                        std::shared_ptr<glyph_texture_t>* out) = 0;
    virtual win::HRESULT render_target_size(int* width, int* height) = 0;
    // An image by path (engine form); a texture already loaded by that name is shared.
    virtual win::HRESULT load_icon_image(const std::string& path, std::shared_ptr<icon_texture_t>* out) = 0;
    // The "MipMap" game setting.
    virtual bool mip_map_setting() = 0;
    // Draws what glyph draws have queued (a device may batch quads of one
    // texture); fonts call it at the end of a text and before icons.
    virtual win::HRESULT flush() { return 0; }
};

// The device fonts use: the Direct3D one (d3d_font_device.h) unless another
// is set. Tests: another device; nullptr restores the default.
font_device_t& font_device();
void set_font_device(font_device_t* device);
