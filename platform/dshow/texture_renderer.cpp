/*
 * Draws movie pictures with Direct3D 9 and presents them, behind either the VMR9 or the Media
 * Foundation interfaces depending on one constructor flag. Connect attaches a source whose
 * callback only invalidates the window; the picture itself is fetched, uploaded and drawn when a
 * RepaintVideo call reaches Draw. Position and source are shared under lock_, while the window
 * sits in a separately locked link that the callback can outlive. A non-empty destination from
 * SetVideoPosition is needed before any picture shows; until then Draw clears and presents without
 * one.
 */
#include "platform/dshow/texture_renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/graph_objects.h"
#include "platform/win32/window.h"

namespace win::dshow_detail {
namespace {

// Private id under which the renderer hands out itself.
constexpr GUID IID_TextureRendererSelf = {0x6F0B01F2, 0x4D2E, 0x4B61, {0x9A, 0x31, 0x6F, 0x72, 0x76, 0x65, 0x6E, 0xF2}};

// The field order must follow kVertexFvf: position with rhw first, then one pair of texture
// coordinates. DrawPrimitiveUP takes sizeof(Vertex) as its stride, so an added field needs a
// matching FVF flag.
struct Vertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// States the drawing changes, put back afterwards.
constexpr D3DRENDERSTATETYPE kRenderStates[] = {
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,     D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_CULLMODE,         D3DRS_FOGENABLE,        D3DRS_STENCILENABLE,    D3DRS_SCISSORTESTENABLE,
    D3DRS_CLIPPLANEENABLE,  D3DRS_COLORWRITEENABLE, D3DRS_LIGHTING};
constexpr D3DTEXTURESTAGESTATETYPE kStageStates[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_ALPHAOP,
                                                     D3DTSS_ALPHAARG1};
constexpr D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER,
                                                  D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV};

// Scope guard that reads the device state in its constructor and writes it back in its destructor,
// so the engine's own drawing continues with the states it had set. It must be created before the
// first state change in Draw. The device pointer is borrowed and has to outlive the guard.
class SavedStates {
public:
    explicit SavedStates(IDirect3DDevice9* dev) : dev_(dev) {
        // The result of each read is kept per entry, so that the destructor writes back only
        // values the device really returned and not the zeros of the initialisers.
        for (size_t i = 0; i < std::size(kRenderStates); ++i)
            rs_ok_[i] = SUCCEEDED(dev->GetRenderState(kRenderStates[i], &rs_[i]));
        for (size_t i = 0; i < std::size(kStageStates); ++i)
            ts_ok_[i] = SUCCEEDED(dev->GetTextureStageState(0, kStageStates[i], &ts_[i]));
        for (size_t i = 0; i < std::size(kSamplerStates); ++i)
            ss_ok_[i] = SUCCEEDED(dev->GetSamplerState(0, kSamplerStates[i], &ss_[i]));
        fvf_ok_ = SUCCEEDED(dev->GetFVF(&fvf_));
        viewport_ok_ = SUCCEEDED(dev->GetViewport(&viewport_));
        // GetTexture adds a reference to the texture it returns; the destructor gives it back
        // after binding the texture again.
        if (FAILED(dev->GetTexture(0, &texture_))) texture_ = nullptr;
    }
    ~SavedStates() {
        for (size_t i = 0; i < std::size(kRenderStates); ++i)
            if (rs_ok_[i]) dev_->SetRenderState(kRenderStates[i], rs_[i]);
        for (size_t i = 0; i < std::size(kStageStates); ++i)
            if (ts_ok_[i]) dev_->SetTextureStageState(0, kStageStates[i], ts_[i]);
        for (size_t i = 0; i < std::size(kSamplerStates); ++i)
            if (ss_ok_[i]) dev_->SetSamplerState(0, kSamplerStates[i], ss_[i]);
        if (fvf_ok_) dev_->SetFVF(fvf_);
        if (viewport_ok_) dev_->SetViewport(&viewport_);
        // This runs for null too, which unbinds the movie texture when nothing was bound before.
        dev_->SetTexture(0, texture_);
        if (texture_) texture_->Release();
    }

private:
    IDirect3DDevice9* dev_;
    DWORD rs_[std::size(kRenderStates)]{};
    bool rs_ok_[std::size(kRenderStates)]{};
    DWORD ts_[std::size(kStageStates)]{};
    bool ts_ok_[std::size(kStageStates)]{};
    DWORD ss_[std::size(kSamplerStates)]{};
    bool ss_ok_[std::size(kSamplerStates)]{};
    DWORD fvf_ = 0;
    bool fvf_ok_ = false;
    D3DVIEWPORT9 viewport_{};
    bool viewport_ok_ = false;
    IDirect3DBaseTexture9* texture_ = nullptr;
};

}  // namespace

TextureRenderer::TextureRenderer(bool enhanced) : enhanced_(enhanced) {}

TextureRenderer::~TextureRenderer() {
    // Taking the sink off stops the source from holding a callback for a renderer that is gone.
    if (source_) source_->SetFrameSink(nullptr);
    ReleaseTexture();
}

// The flag decides which family of interfaces is answered: the two VMR9 ones without it,
// IMFGetService with it. IMFVideoDisplayControl is not answered here but is handed out by
// GetService. Each cast matters, because every base class has its own address inside the object.
HRESULT TextureRenderer::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    IUnknown* self = static_cast<IBaseFilter*>(this);
    void* as = nullptr;
    if (riid == IID_IBaseFilter) as = static_cast<IBaseFilter*>(this);
    else if (riid == IID_TextureRendererSelf) as = this;
    else if (!enhanced_ && riid == IID_IVMRFilterConfig9) as = static_cast<IVMRFilterConfig9*>(this);
    else if (!enhanced_ && riid == IID_IVMRWindowlessControl9) as = static_cast<IVMRWindowlessControl9*>(this);
    else if (enhanced_ && riid == IID_IMFGetService) as = static_cast<IMFGetService*>(this);
    if (!as) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return AnswerInterface(self, as, riid, object, {riid});
}

// The count starts at 1 for the creator. The decremented value is kept in a local, since refs_ may
// not be read again once another thread could have dropped the last reference.
ULONG TextureRenderer::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Recognises a renderer by asking for the private id, which yields the TextureRenderer pointer
// itself, so the cast back from void* is exact. The reference from the query is released at once:
// the result is borrowed and stays valid only while the caller keeps the filter alive.
TextureRenderer* AsTextureRenderer(IUnknown* filter) {
    void* p = nullptr;
    if (!filter || FAILED(filter->QueryInterface(IID_TextureRendererSelf, &p))) return nullptr;
    auto* r = static_cast<TextureRenderer*>(p);
    r->Release();
    return r;
}

// A renderer takes one source for its whole life; a second call fails with VFW_E_WRONG_STATE. The
// callback captures a weak pointer to the link and not the renderer, so a late call finds either a
// live link or nothing. It takes the link's lock only, never lock_.
HRESULT TextureRenderer::Connect(const std::shared_ptr<backend::MovieSource>& source) {
    std::lock_guard<std::mutex> g(lock_);
    if (source_) return VFW_E_WRONG_STATE;
    source_ = source;
    // A picture coming due asks the window to repaint (any thread).
    std::weak_ptr<WindowLink> link = link_;
    source_->SetFrameSink([link] {
        if (auto l = link.lock()) {
            std::lock_guard<std::mutex> g(l->lock);
            if (l->window) InvalidateRect(l->window, nullptr, FALSE);
        }
    });
    return S_OK;
}

// Windowless is the one mode accepted, as the drawing goes through the engine's device into a
// window set by the caller.
HRESULT TextureRenderer::SetRenderingMode(DWORD mode) {
    return mode == VMR9Mode_Windowless ? S_OK : E_INVALIDARG;
}

// Null is accepted and stops the repaint requests. The callback invalidates under the same lock,
// so once this returns no request for the previous window is still under way.
HRESULT TextureRenderer::SetVideoClippingWindow(HWND window) {
    if (window && !IsWindow(window)) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(link_->lock);
    link_->window = window;
    return S_OK;
}
HRESULT TextureRenderer::SetVideoWindow(HWND window) { return SetVideoClippingWindow(window); }

// The shared pointer is copied under lock_ and the format is asked for after unlocking, so the
// source stays alive without the lock being held. Each output may be null and is then skipped.
HRESULT TextureRenderer::GetNativeVideoSize(LONG* width, LONG* height, LONG* aspect_width, LONG* aspect_height) {
    std::shared_ptr<backend::MovieSource> src;
    {
        std::lock_guard<std::mutex> g(lock_);
        src = source_;
    }
    if (!src) return VFW_E_NOT_CONNECTED;
    backend::MovieFormat f = src->Format();
    if (width) *width = LONG(f.width);
    if (height) *height = LONG(f.height);
    if (aspect_width) *aspect_width = LONG(f.aspect_width);
    if (aspect_height) *aspect_height = LONG(f.aspect_height);
    return S_OK;
}

HRESULT TextureRenderer::GetNativeVideoSize(SIZE* video, SIZE* aspect) {
    LONG w = 0, h = 0, aw = 0, ah = 0;
    HRESULT hr = GetNativeVideoSize(&w, &h, &aw, &ah);
    if (FAILED(hr)) return hr;
    if (video) *video = SIZE{w, h};
    if (aspect) *aspect = SIZE{aw, ah};
    return S_OK;
}

// A null source selects the full frame of the connected movie, and a null destination keeps the
// previous rectangle. From here on Draw uses the stored source rectangle instead of working out
// the full frame.
HRESULT TextureRenderer::SetVideoPosition(const RECT* source, const RECT* destination) {
    std::lock_guard<std::mutex> g(lock_);
    if (source) source_rect_ = *source;
    else if (source_) source_rect_ = RECT{0, 0, LONG(source_->Format().width), LONG(source_->Format().height)};
    if (destination) dest_rect_ = *destination;
    have_position_ = true;
    return S_OK;
}

// Turns fractions of the frame into whole pixels and passes them to the pixel overload. Fractions
// outside 0 to 1 and empty or reversed rectangles are refused. The inner block ends first because
// that overload takes lock_ itself, and std::mutex cannot be locked twice by one thread.
HRESULT TextureRenderer::SetVideoPosition(const MFVideoNormalizedRect* source, const RECT* destination) {
    RECT src{};
    const RECT* srcp = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (source && source_) {
            backend::MovieFormat f = source_->Format();
            if (source->left < 0 || source->top < 0 || source->right > 1 || source->bottom > 1 ||
                source->left >= source->right || source->top >= source->bottom)
                return E_INVALIDARG;
            // Adding 0.5 before the cast rounds to the nearest pixel: a right edge of 0.5 in a
            // frame 1279 wide gives 639.5 + 0.5 = 640.
            src = RECT{LONG(source->left * float(f.width) + 0.5f), LONG(source->top * float(f.height) + 0.5f),
                       LONG(source->right * float(f.width) + 0.5f), LONG(source->bottom * float(f.height) + 0.5f)};
            srcp = &src;
        }
    }
    return SetVideoPosition(srcp, destination);
}

HRESULT TextureRenderer::SetAspectRatioMode(DWORD) { return S_OK; }

HRESULT TextureRenderer::GetService(REFGUID service, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(service == MR_VIDEO_RENDER_SERVICE) || !(riid == IID_IMFVideoDisplayControl)) return E_NOINTERFACE;
    // The caller receives its own reference and must release it.
    AddRef();
    *object = static_cast<IMFVideoDisplayControl*>(this);
    return S_OK;
}

HRESULT TextureRenderer::RepaintVideo(HWND window, HDC) {
    {
        std::lock_guard<std::mutex> g(link_->lock);
        if (window != link_->window) return E_INVALIDARG;
    }
    return Draw();
}

HRESULT TextureRenderer::RepaintVideo() { return Draw(); }

// Clears the size and device along with the pointer, so the next upload in Draw sees no texture
// and creates one.
void TextureRenderer::ReleaseTexture() {
    if (texture_) texture_->Release();
    texture_ = nullptr;
    texture_width_ = texture_height_ = 0;
    device_ = nullptr;
}

// Copies the shared state under the locks, uploads a waiting picture, then draws the quad and
// presents. The texture survives between calls, so a repaint without a new picture shows the last
// one again.
HRESULT TextureRenderer::Draw() {
    std::shared_ptr<backend::MovieSource> src;
    RECT source_rect, dest_rect;
    HWND window;
    {
        std::lock_guard<std::mutex> g(lock_);
        src = source_;
        source_rect = source_rect_;
        dest_rect = dest_rect_;
        if (!have_position_ && src) {
            backend::MovieFormat f = src->Format();
            source_rect = RECT{0, 0, LONG(f.width), LONG(f.height)};
        }
    }
    {
        std::lock_guard<std::mutex> g(link_->lock);
        window = link_->window;
    }
    if (!src) return VFW_E_NOT_CONNECTED;
    IDirect3DDevice9* dev = CurrentMovieDevice();
    if (!dev) return VFW_E_WRONG_STATE;
    // A texture can be used only with the device that created it, so a change of device drops it
    // before anything is drawn.
    if (dev != device_) ReleaseTexture();

    if (src->TakeFrame(&pixels_, &serial_)) have_picture_ = true;
    backend::MovieFormat f = src->Format();
    // The picture must fill the current format at 4 bytes per pixel, for example 640 x 480 x 4 =
    // 1228800 bytes; otherwise the copy would read past the buffer. A shorter one stays pending
    // and is not uploaded.
    if (have_picture_ && pixels_.size() >= size_t(f.width) * f.height * 4 && f.width && f.height) {
        if (!texture_ || texture_width_ != f.width || texture_height_ != f.height) {
            ReleaseTexture();
            HRESULT hr = dev->CreateTexture(f.width, f.height, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                            &texture_, nullptr);
            if (FAILED(hr)) {
                texture_ = nullptr;
                return hr;
            }
            device_ = dev;
            texture_width_ = f.width;
            texture_height_ = f.height;
        }
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(texture_->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD))) {
            // Rows are copied one by one because the locked pitch may be wider than the packed row
            // of width x 4 bytes.
            const size_t row = size_t(f.width) * 4;
            for (UINT y = 0; y < f.height; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                            pixels_.data() + y * row, row);
            texture_->UnlockRect(0);
        }
        have_picture_ = false;
    }

    // The destination is in client coordinates; the back buffer may be scaled
    // into the window.
    IDirect3DSurface9* back = nullptr;
    D3DSURFACE_DESC bb{};
    if (SUCCEEDED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
        back->GetDesc(&bb);
        back->Release();
    }
    RECT client{};
    float sx = 1.0f, sy = 1.0f;
    if (window && GetClientRect(window, &client) && client.right > 0 && client.bottom > 0 && bb.Width && bb.Height) {
        // Scales client coordinates to back buffer pixels. With a back buffer 640 wide and a
        // client area 1280 wide, sx is 0.5. Without a usable window or description both factors
        // stay 1.
        sx = float(bb.Width) / float(client.right);
        sy = float(bb.Height) / float(client.bottom);
    }

    HRESULT hr = dev->BeginScene();
    if (FAILED(hr)) return hr;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    if (texture_ && dest_rect.right > dest_rect.left && dest_rect.bottom > dest_rect.top) {
        // The guard lives in this block, so the engine's states are back before EndScene and
        // Present.
        SavedStates saved(dev);
        if (bb.Width && bb.Height) {
            D3DVIEWPORT9 vp;
            vp.X = vp.Y = 0;
            vp.Width = bb.Width;
            vp.Height = bb.Height;
            vp.MinZ = 0.0f;
            vp.MaxZ = 1.0f;
            dev->SetViewport(&vp);
        }
        // Goes through the same table that was saved, so no state is changed without being
        // restored. An entry added there is set to FALSE unless it gets a case here, like the
        // culling mode and the colour mask for all four channels.
        for (D3DRENDERSTATETYPE s : kRenderStates) {
            DWORD v = FALSE;
            if (s == D3DRS_CULLMODE) v = D3DCULL_NONE;
            else if (s == D3DRS_COLORWRITEENABLE) v = 0xF;
            dev->SetRenderState(s, v);
        }
        dev->SetTexture(0, texture_);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetFVF(kVertexFvf);
        // Direct3D 9 puts pixel centres at whole coordinates, so the half pixel shift lines texels
        // up with pixels. With sx 0.5, a destination from 100 to 500 becomes 49.5 to 249.5.
        const float l = float(dest_rect.left) * sx - 0.5f, t = float(dest_rect.top) * sy - 0.5f;
        const float r = float(dest_rect.right) * sx - 0.5f, b = float(dest_rect.bottom) * sy - 0.5f;
        const float tw = float(texture_width_), th = float(texture_height_);
        const float u0 = float(source_rect.left) / tw, v0 = float(source_rect.top) / th;
        const float u1 = float(source_rect.right) / tw, v1 = float(source_rect.bottom) / th;
        // Corners run top left, top right, bottom left, bottom right, the order in which a strip
        // of two triangles covers the rectangle. An rhw of 1 marks them as already in screen
        // space.
        const Vertex quad[4] = {{l, t, 0.0f, 1.0f, u0, v0},
                                {r, t, 0.0f, 1.0f, u1, v0},
                                {l, b, 0.0f, 1.0f, u0, v1},
                                {r, b, 0.0f, 1.0f, u1, v1}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }
    dev->EndScene();
    return dev->Present(nullptr, nullptr, nullptr, nullptr);
}

// The caller owns the first reference, as the count starts at 1.
IUnknown* NewTextureRenderer(bool enhanced) { return static_cast<IBaseFilter*>(new TextureRenderer(enhanced)); }

}  // namespace win::dshow_detail
