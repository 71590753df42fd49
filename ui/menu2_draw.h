// The fixed 2-D render state the widgets draw under, and the small holders
// that save one device value, set another and put the saved one back.
#pragma once
#include <optional>

#include "media/d3d/state_guards.h"
#include "platform/d3d9/d3d9.h"

namespace menu2 {

// Stream source 0: saved and cleared; restored at the end.
class StreamSourceHolder {
public:
    StreamSourceHolder();
    ~StreamSourceHolder();
    StreamSourceHolder(const StreamSourceHolder&) = delete;
    StreamSourceHolder& operator=(const StreamSourceHolder&) = delete;

private:
    bool saved_ = false;
    win::IDirect3DVertexBuffer9* buffer_ = nullptr;
    win::UINT offset_ = 0, stride_ = 0;
};

// The index buffer: saved and cleared; restored at the end.
class IndicesHolder {
public:
    IndicesHolder();
    ~IndicesHolder();
    IndicesHolder(const IndicesHolder&) = delete;
    IndicesHolder& operator=(const IndicesHolder&) = delete;

private:
    bool saved_ = false;
    win::IDirect3DIndexBuffer9* buffer_ = nullptr;
};

// The texture of stage 0: saved, not changed; restored at the end.
class TextureHolder {
public:
    TextureHolder();
    ~TextureHolder();
    TextureHolder(const TextureHolder&) = delete;
    TextureHolder& operator=(const TextureHolder&) = delete;

private:
    bool saved_ = false;
    win::IDirect3DBaseTexture9* texture_ = nullptr;
};

// The vertex format: saved, not changed; restored at the end.
class FvfHolder {
public:
    FvfHolder();
    ~FvfHolder();
    FvfHolder(const FvfHolder&) = delete;
    FvfHolder& operator=(const FvfHolder&) = delete;

private:
    bool saved_ = false;
    win::DWORD fvf_ = 0;
};

// Minification and magnification filters of sampler 0.
class FilterHolder {
public:
    explicit FilterHolder(win::DWORD filter);

private:
    SamplerStateGuard min_, mag_;
};

// The texture divisor of image loads: 1 for the holder's life.
class TextureDivisorHolder {
public:
    TextureDivisorHolder();
    ~TextureDivisorHolder();
    TextureDivisorHolder(const TextureDivisorHolder&) = delete;
    TextureDivisorHolder& operator=(const TextureDivisorHolder&) = delete;

private:
    win::UINT saved_;
};

// The user-interface render state: culling, no lighting, depth test always
// passing without writes, alpha blending, no alpha, scissor or stencil test,
// wrapping point (or linear) sampling, no stream source or index buffer.
// Every value whose read succeeded is set back, in reverse order, when the
// holder goes.
class UiRenderState {
public:
    explicit UiRenderState(bool linear_filter);
    ~UiRenderState();
    UiRenderState(const UiRenderState&) = delete;
    UiRenderState& operator=(const UiRenderState&) = delete;

private:
    static constexpr int kRenderStates = 21;
    std::optional<RenderStateGuard> states_[kRenderStates];
    std::optional<SamplerStateGuard> address_u_, address_v_;
    std::optional<FilterHolder> filter_;
    std::optional<StreamSourceHolder> stream_;
    std::optional<IndicesHolder> indices_;
    std::optional<TextureHolder> texture_;
    std::optional<FvfHolder> fvf_;
    std::optional<TextureDivisorHolder> divisor_;
};

}  // namespace menu2

namespace menu2 {

// The clip of a menu's drawing: the scissor rectangle where the device has a
// scissor test, else a viewport of the rectangle. Begin saves what it will
// change; End puts it back (only what was saved).
class MenuClipState {
public:
    void Begin();
    // Clips to the rectangle; false when neither way is available.
    bool Apply(const win::RECT& rect);
    // Restores scissor and viewport, then clips to the new rectangle.
    void ResetAndApply(const win::RECT& rect);
    void End();
    // The rectangle to clip to before the next item is drawn.
    void SetPending(const win::RECT& rect) {
        rect_ = &rect;
        pending_ = true;
    }
    // Applies the pending rectangle, if any.
    bool ApplyPending();

private:
    void RestoreScissor();
    void RestoreViewport();

    win::DWORD saved_enable_ = 0;
    bool enable_saved_ = false;
    win::RECT saved_scissor_{};
    bool scissor_usable_ = false;
    bool scissor_applied_ = false;
    win::D3DVIEWPORT9 saved_viewport_{};
    bool viewport_saved_ = false;
    bool viewport_applied_ = false;
    const win::RECT* rect_ = nullptr;
    bool pending_ = false;
};

}  // namespace menu2
