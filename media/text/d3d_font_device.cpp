/*
 * Puts the font layer's glyph and icon textures on Direct3D 9. Glyph quads are not drawn at once:
 * a glyph texture turns each one into four vertices and queues them with the font device, which
 * gathers quads of one texture and device into a batch. The batch goes out when a quad of another
 * texture or device arrives, when a glyph texture is destroyed, or when flush is called, so
 * callers need a flush after their last glyph. Icons bypass the batch and go through
 * D3DTexture::DrawRect. Textures keep a plain pointer to the font device, which must outlive them.
 */
#include "media/text/d3d_font_device.h"

#include <algorithm>
#include <atomic>

#include "platform/win32/backend_switch.h"
#include <cstring>

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/settings_view.h"
#include "media/text/d3d_font.h"

namespace {

using glyph_vertex_t = d3d_font_device_t::vertex_t;
// Positions are already in screen space (XYZRHW), so no transform applies; the field order of
// vertex_t has to match this format.
constexpr win::DWORD kGlyphFVF = win::D3DFVF_XYZRHW | win::D3DFVF_DIFFUSE | win::D3DFVF_TEX1;

// A glyph texture: a D3DTexture of the application's device (named, in its
// resource list), or a bare texture of a device given to the font device.
class d3d_glyph_texture_t final : public glyph_texture_t {
public:
    // Takes over the caller's reference on the texture or holder, but adds one of its own on the
    // device. With a holder, the holder owns the texture and the bare pointer is not released
    // separately.
    d3d_glyph_texture_t(d3d_font_device_t* owner, win::IDirect3DDevice9* device, win::IDirect3DTexture9* texture,
                        D3DTexture* holder, uint32_t format, int size)
        : owner_(owner), device_(device), texture_(texture), holder_(holder), format_(format), size_(size) {
        device_->AddRef();
    }
    ~d3d_glyph_texture_t() override {
        // The batch keeps its texture without a reference, so quads still queued have to be drawn
        // before this texture goes.
        owner_->flush();
        if (holder_) holder_->Release();
        else texture_->Release();
        device_->Release();
    }
    uint32_t format() const override { return format_; }
    int width() const override { return size_; }
    int height() const override { return size_; }
    // May be null, which is why lock, unlock and draw each test it before use.
    win::IDirect3DTexture9* plain() const { return holder_ ? holder_->plain() : texture_; }
    // Locks level 0; a null rect means the whole texture. On failure bits and pitch are left
    // unset.
    win::HRESULT lock(const win::RECT* rect, void** bits, int* pitch) override {
        win::IDirect3DTexture9* texture = plain();
        if (!texture) return win::D3DERR_INVALIDCALL;
        win::D3DLOCKED_RECT locked;
        win::HRESULT hr = texture->LockRect(0, &locked, rect, 0);
        if (FAILED(hr)) return hr;
        *bits = locked.pBits;
        *pitch = locked.Pitch;
        return hr;
    }
    win::HRESULT unlock() override {
        win::IDirect3DTexture9* texture = plain();
        return texture ? texture->UnlockRect(0) : win::D3DERR_INVALIDCALL;
    }
    win::HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t colour) override {
        // Source corners are in texels and the texture is square, so one factor serves both axes:
        // in a 256 texture, texel 64 becomes coordinate 0.25.
        const float inv = 1.0f / float(size_);
        // Corners half a pixel up and left, so texels land on pixels.
        const glyph_vertex_t quad[4] = {
            {d.left - 0.5f, d.top - 0.5f, 0.0f, 1.0f, colour, s.left * inv, s.top * inv},
            {d.right - 0.5f, d.top - 0.5f, 0.0f, 1.0f, colour, s.right * inv, s.top * inv},
            {d.left - 0.5f, d.bottom - 0.5f, 0.0f, 1.0f, colour, s.left * inv, s.bottom * inv},
            {d.right - 0.5f, d.bottom - 0.5f, 0.0f, 1.0f, colour, s.right * inv, s.bottom * inv},
        };
        win::IDirect3DTexture9* texture = plain();
        if (!texture) return win::D3DERR_INVALIDCALL;
        // Success here means the quad was queued. A failure comes from flushing the previous
        // batch, and this quad is queued all the same.
        return owner_->queue(device_, texture, quad);
    }
    // At one texel a pixel, where a transparent texel leaves the target as it
    // was, only the part of the quad inside the ink is drawn (none when the
    // two do not meet): the pixels left out would not change.
    win::HRESULT draw_inked(const float_rect_t& s, const float_rect_t& d, const win::RECT& ink,
                            uint32_t colour) override {
        // A scaled quad is drawn whole, since the trimming below moves both rectangles by equal
        // amounts and that holds only at one texel a pixel.
        if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top ||
            !owner_->transparent_texels_leave_target(device_))
            return draw(s, d, colour);
        // Trims source and target alike. For a source from 0 to 16, ink from 3 to 10 and a target
        // from 100 to 116, the source becomes 3 to 10 and the target 103 to 110.
        const float left = std::max(s.left, float(ink.left)), top = std::max(s.top, float(ink.top));
        const float right = std::min(s.right, float(ink.right)), bottom = std::min(s.bottom, float(ink.bottom));
        if (right <= left || bottom <= top) return win::D3D_OK;
        const float_rect_t source{left, top, right, bottom};
        const float_rect_t destination{d.left + (left - s.left), d.top + (top - s.top), d.right - (s.right - right),
                                       d.bottom - (s.bottom - bottom)};
        return draw(source, destination, colour);
    }

private:
    d3d_font_device_t* owner_;
    win::IDirect3DDevice9* device_;
    win::IDirect3DTexture9* texture_;
    D3DTexture* holder_;
    uint32_t format_;
    int size_;
};

// An icon image: a texture of the texture loader, shared by path.
class d3d_icon_texture_t final : public icon_texture_t {
public:
    // Takes over the caller's reference on the texture, which the destructor gives back.
    d3d_icon_texture_t(d3d_font_device_t* owner, D3DTexture* texture, std::string name)
        : owner_(owner), texture_(texture), name_(std::move(name)) {}
    ~d3d_icon_texture_t() override { texture_->Release(); }
    // Icons are cut in the image's own pixels.
    int width() const override { return int(texture_->file_width ? texture_->file_width : texture_->image_width); }
    int height() const override {
        return int(texture_->file_height ? texture_->file_height : texture_->image_height);
    }
    const std::string& name() const override { return name_; }
    win::HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t colour, bool point, bool mip) override {
        using namespace win;
        // The device is asked for at each draw, as an icon holds no device of its own, unlike a
        // glyph texture.
        IDirect3DDevice9* dev = owner_->device();
        if (!dev) return D3DERR_INVALIDCALL;
        // These sampler states are left set.
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, point ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, point ? D3DTEXF_POINT : D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MIPFILTER, mip ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        D3DRectF source{s.left, s.top, s.right, s.bottom};
        return D3DTexture::DrawRect(texture_, D3DRectF{d.left, d.top, d.right, d.bottom}, &source, colour);
    }

private:
    d3d_font_device_t* owner_;
    D3DTexture* texture_;
    std::string name_;
};

// Wraps the release in the plain function that the teardown hook takes.
void ReleaseFontsWithTheDevice() { D3DFont_ReleaseAll(); }

}  // namespace

// A device given to the font device comes first; otherwise the application's current one is looked
// up on each call and may be null.
win::IDirect3DDevice9* d3d_font_device_t::device() const {
    if (device_) return device_;
    return D3D_CurrentDevice();
}

win::HRESULT d3d_font_device_t::create_texture(int size, uint32_t format, const std::string& name,
                                               std::shared_ptr<glyph_texture_t>* out) {
    using namespace win;
    IDirect3DDevice9* dev = device();
    if (!dev) return D3DERR_INVALIDCALL;
    IDirect3DTexture9* texture = nullptr;
    D3DTexture* holder = nullptr;
    HRESULT hr;
    if (!device_) {
        // The application's device: a managed one-level D3DTexture with its name.
        hr = D3D_CreateTexture(&holder, UINT(size), UINT(size), 0, D3DFORMAT(format), D3DPOOL_MANAGED);
        // Success without a texture is reported as E_FAIL, so a caller that sees success has a
        // texture.
        if (FAILED(hr) || !holder) return FAILED(hr) ? hr : E_FAIL;
        // The rows cleared below are sized by the format asked for, so a texture of another format
        // is refused.
        if (uint32_t(holder->format) != format || !holder->plain()) {
            holder->Release();
            return D3DERR_WRONGTEXTUREFORMAT;
        }
        holder->SetName(name.c_str());
        texture = holder->plain();
    } else {
        hr = dev->CreateTexture(UINT(size), UINT(size), 1, 0, D3DFORMAT(format), D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC desc;
        hr = texture->GetLevelDesc(0, &desc);
        if (FAILED(hr) || uint32_t(desc.Format) != format) {
            texture->Release();
            return FAILED(hr) ? hr : D3DERR_WRONGTEXTUREFORMAT;
        }
    }
    // Fresh managed textures may hold anything: start fully transparent.
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        // Bytes per pixel: 1 for A4L4, 4 for A8R8G8B8, 2 for the rest. A row of 256 pixels is thus
        // 256, 1024 or 512 bytes.
        int bpp = format == glyph_format::A4L4 ? 1 : format == glyph_format::A8R8G8B8 ? 4 : 2;
        // Cleared row by row because the pitch may be larger than the pixels of a row.
        for (int y = 0; y < size; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + std::ptrdiff_t(y) * locked.Pitch, 0, size_t(size * bpp));
        texture->UnlockRect(0);
    }
    *out = std::make_shared<d3d_glyph_texture_t>(this, dev, texture, holder, format, size);
    return D3D_OK;
}

// Tells whether quads may be trimmed to their ink. The answer is kept with the batch, so the
// states are read once for a batch rather than for each glyph.
bool d3d_font_device_t::transparent_texels_leave_target(win::IDirect3DDevice9* device) {
    using namespace win;
    // The states of a batch already begun hold until its flush.
    if (!batch_.empty() && device == batch_device_) return batch_skips_transparent_;
    // flush sets modulation in stage 0 and source-alpha blending; a fully
    // transparent texel then adds nothing under these operations, when no
    // later stage, pixel shader, separate alpha blending, depth write or
    // stencil works on the pixel.
    auto state = [device](D3DRENDERSTATETYPE s) {
        // Zero stands when the query fails. A blend operation of zero matches none of those
        // accepted below, so the quad is then drawn whole.
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    };
    const DWORD op = state(D3DRS_BLENDOP);
    DWORD stage1 = D3DTOP_DISABLE;
    device->GetTextureStageState(1, D3DTSS_COLOROP, &stage1);
    IDirect3DPixelShader9* shader = nullptr;
    device->GetPixelShader(&shader);
    // GetPixelShader adds a reference, given back at once; afterwards the pointer serves only as a
    // null test.
    if (shader) shader->Release();
    // With source alpha 0 the blend factors are 0 and 1: ADD gives 0 plus the target and
    // REVSUBTRACT the target minus 0. Plain SUBTRACT would give 0 minus the target and darken it,
    // so it is not accepted.
    const bool skips = (op == D3DBLENDOP_ADD || op == D3DBLENDOP_REVSUBTRACT || op == D3DBLENDOP_MAX) &&
                       !state(D3DRS_SEPARATEALPHABLENDENABLE) && !state(D3DRS_STENCILENABLE) &&
                       !(state(D3DRS_ZENABLE) && state(D3DRS_ZWRITEENABLE)) && stage1 == D3DTOP_DISABLE && !shader;
    // A batch waiting on another device keeps its own answer.
    if (batch_.empty()) batch_skips_transparent_ = skips;
    return skips;
}

win::HRESULT d3d_font_device_t::queue(win::IDirect3DDevice9* device, win::IDirect3DTexture9* texture,
                                      const vertex_t (&quad)[4]) {
    win::HRESULT hr = win::D3D_OK;
    // One batch means one texture and one device, so a change of either draws what is waiting
    // first; this also keeps the glyphs in the order they were queued.
    if (!batch_.empty() && (texture != batch_texture_ || device != batch_device_)) hr = flush();
    // Must come while the batch is still empty, as the answer is stored only then.
    if (batch_.empty()) transparent_texels_leave_target(device);  // taken for the batch this quad begins
    batch_device_ = device;
    batch_texture_ = texture;
    // Two triangles per quad, so quads of one texture go in one draw.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    // Corners come as top left, top right, bottom left, bottom right. Both triangles wind the same
    // way, so culling treats them alike.
    for (int i : order) batch_.push_back(quad[i]);
    return hr;
}

// Sets the states it needs and does not restore them. The blend operation is left as the caller
// had it, which is why the transparency test reads it.
win::HRESULT d3d_font_device_t::flush() {
    using namespace win;
    if (batch_.empty()) return D3D_OK;
    IDirect3DDevice9* dev = batch_device_;
    dev->SetTexture(0, batch_texture_);
    dev->SetFVF(kGlyphFVF);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Three vertices a triangle: 3 quads are 18 vertices and 6 triangles. The vertices are read
    // during the call, so the batch can be cleared right after.
    HRESULT hr = dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(batch_.size() / 3), batch_.data(), sizeof(vertex_t));
    // Cleared even when the draw failed, so a failed batch is dropped and not tried again with
    // later quads.
    batch_.clear();
    batch_texture_ = nullptr;
    batch_device_ = nullptr;
    return hr;
}

win::HRESULT d3d_font_device_t::render_target_size(int* width, int* height) {
    using namespace win;
    IDirect3DDevice9* dev = device();
    if (!dev) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* target = nullptr;
    HRESULT hr = dev->GetRenderTarget(0, &target);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc;
    hr = target->GetDesc(&desc);
    // GetRenderTarget added a reference; releasing it before the result is checked covers the
    // failure path too.
    target->Release();
    if (FAILED(hr)) return hr;
    *width = int(desc.Width);
    *height = int(desc.Height);
    return D3D_OK;
}

win::HRESULT d3d_font_device_t::load_icon_image(const std::string& path, std::shared_ptr<icon_texture_t>* out) {
    using namespace win;
    // Mip levels are settled at load time, so a later change of the setting does not alter an icon
    // image already loaded.
    const UINT levels = mip_map_setting() ? 3 : 1;
    D3DTexture* texture = nullptr;
    HRESULT hr = D3D_CreateTextureFromFile(resource_path_t::from_name(path, "icon image"), &texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, levels);
    if (FAILED(hr) || !texture) return FAILED(hr) ? hr : E_FAIL;
    *out = std::make_shared<d3d_icon_texture_t>(this, texture, path);
    return D3D_OK;
}

bool d3d_font_device_t::mip_map_setting() { return media_settings().mip_maps; }

font_device_t& application_font_device() {
    // Made on the first call, and the teardown hook is registered once along with it.
    static d3d_font_device_t device;
    // Fonts go before the device's resources when the device layer is destroyed.
    static const bool hooked = (D3D_AddTeardownHook(&ReleaseFontsWithTheDevice, nullptr), true);
    (void)hooked;
    return device;
}

namespace {
// Given the function rather than an object, so naming it here does not itself make the
// application's font device.
BackendSwitch<font_device_t, application_font_device> g_current;
}  // namespace

font_device_t& font_device() { return g_current.get(); }

void set_font_device(font_device_t* device) { g_current.set(device); }
