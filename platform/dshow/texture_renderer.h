// The one video renderer behind both renderer classes: it takes the due
// picture of its source into a dynamic texture and draws it with the
// Direct3D device of the engine into the destination rectangle, the rest of
// the back buffer black, then presents.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/dshow/dshow.h"

namespace win::dshow_detail {

class TextureRenderer final : public IBaseFilter,
                              public IVMRFilterConfig9,
                              public IVMRWindowlessControl9,
                              public IMFGetService,
                              public IMFVideoDisplayControl {
public:
    explicit TextureRenderer(bool enhanced);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // IVMRFilterConfig9
    HRESULT SetRenderingMode(DWORD mode) override;
    // IVMRWindowlessControl9
    HRESULT SetVideoClippingWindow(HWND window) override;
    HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspect_width, LONG* aspect_height) override;
    HRESULT SetVideoPosition(const RECT* source, const RECT* destination) override;
    HRESULT SetAspectRatioMode(DWORD mode) override;
    HRESULT RepaintVideo(HWND window, HDC dc) override;
    // IMFGetService
    HRESULT GetService(REFGUID service, REFIID riid, void** object) override;
    // IMFVideoDisplayControl
    HRESULT SetVideoWindow(HWND window) override;
    HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspect) override;
    HRESULT SetVideoPosition(const MFVideoNormalizedRect* source, const RECT* destination) override;
    HRESULT RepaintVideo() override;

    // The video stream of the graph's source comes here.
    HRESULT Connect(const std::shared_ptr<backend::MovieSource>& source);

private:
    ~TextureRenderer();
    HRESULT Draw();
    void ReleaseTexture();

    struct WindowLink {
        std::mutex lock;
        HWND window = nullptr;
    };

    const bool enhanced_;
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    std::shared_ptr<backend::MovieSource> source_;
    std::shared_ptr<WindowLink> link_ = std::make_shared<WindowLink>();
    RECT source_rect_{}, dest_rect_{};
    bool have_position_ = false;
    // Main thread only (drawing).
    IDirect3DDevice9* device_ = nullptr;   // the device the texture belongs to (not owned)
    IDirect3DTexture9* texture_ = nullptr;
    UINT texture_width_ = 0, texture_height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t serial_ = 0;
    bool have_picture_ = false;
};

// The renderer behind an interface of the graph, or null.
TextureRenderer* AsTextureRenderer(IUnknown* filter);

}  // namespace win::dshow_detail
