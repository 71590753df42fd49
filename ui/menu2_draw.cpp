/*
 * Draws the menu widgets under one fixed 2-D device state and then puts back the device values it
 * saved. DrawAll builds a UiRenderState, which gathers the single-value holders, and walks the
 * widgets from the lowest layer up. When several layers are drawable and the depth buffer has
 * stencil bits, it walks them twice: first to mark the stencil with layer references, then to draw
 * colour where no higher reference stands. DrawFrame moves the frame number on only after DrawAll,
 * because a widget's drawn_stamp is compared with it to tell whether the widget was already drawn.
 */
#include "ui/menu2_draw.h"

#include <algorithm>
#include <utility>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "ui/menu2_registry.h"

namespace menu2 {

// ---------------------------------------------------------------- holders

StreamSourceHolder::StreamSourceHolder() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // GetStreamSource adds a reference to the buffer it returns, so the buffer outlives being
    // unbound here. If the read fails, saved_ stays false and the binding is left as it is.
    if (!d || FAILED(d->GetStreamSource(0, &buffer_, &offset_, &stride_))) return;
    saved_ = true;
    d->SetStreamSource(0, nullptr, 0, 0);
}

StreamSourceHolder::~StreamSourceHolder() {
    // saved_ decides, not the pointer: a null buffer_ after a successful read means nothing was
    // bound, and that is restored too.
    if (!saved_) return;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetStreamSource(0, buffer_, offset_, stride_);
    if (buffer_) buffer_->Release();
}

IndicesHolder::IndicesHolder() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    if (!d || FAILED(d->GetIndices(&buffer_))) return;
    saved_ = true;
    d->SetIndices(nullptr);
}

IndicesHolder::~IndicesHolder() {
    if (!saved_) return;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetIndices(buffer_);
    // Gives up the reference GetIndices added; the rebinding above comes first, so the buffer is
    // still alive when the device takes it back.
    if (buffer_) buffer_->Release();
}

TextureHolder::TextureHolder() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    // An empty stage also reads successfully, with a null texture, and the destructor then sets
    // null again.
    saved_ = d && SUCCEEDED(d->GetTexture(0, &texture_));
}

TextureHolder::~TextureHolder() {
    if (!saved_) return;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetTexture(0, texture_);
    if (texture_) texture_->Release();
}

FvfHolder::FvfHolder() {
    IDirect3DDevice9* d = D3D_CurrentDevice();
    saved_ = d && SUCCEEDED(d->GetFVF(&fvf_));
}

FvfHolder::~FvfHolder() {
    if (!saved_) return;
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->SetFVF(fvf_);
}

FilterHolder::FilterHolder(DWORD filter)
    : min_(0, D3DSAMP_MINFILTER, filter), mag_(0, D3DSAMP_MAGFILTER, filter) {}

// The initializer reads the old divisor before the body sets 1; the other way round, 1 would be
// saved.
TextureDivisorHolder::TextureDivisorHolder() : saved_(D3D_GetTextureDivisor()) { D3D_SetTextureDivisor(1); }
TextureDivisorHolder::~TextureDivisorHolder() { D3D_SetTextureDivisor(saved_); }

namespace {

// Applied from top to bottom by UiRenderState. The depth test stays enabled but always passes, so
// draw order alone decides what is on top. D3DCULL_CCW drops counterclockwise triangles, so widget
// geometry must be wound clockwise on screen.
constexpr std::pair<D3DRENDERSTATETYPE, DWORD> kUiStates[] = {
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ZENABLE, TRUE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ZFUNC, D3DCMP_ALWAYS},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
};

// On top of the user-interface state: the mask pass writes its reference
// into the stencil buffer wherever a pixel has some alpha, and no colour.
constexpr std::pair<D3DRENDERSTATETYPE, DWORD> kMaskStates[] = {
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ZENABLE, TRUE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ZFUNC, D3DCMP_NEVER},
    {D3DRS_STENCILENABLE, TRUE},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
};
// The stencil state that DrawAll sets back after the passes.
constexpr int kMaskStateCount = int(std::size(kMaskStates));
// Changed from widget to widget during the passes, so they get guards of their own.
// D3DRS_STENCILFUNC is in the mask table as well, which makes the release order in DrawAll matter.
constexpr D3DRENDERSTATETYPE kPassStates[] = {D3DRS_STENCILREF, D3DRS_STENCILFUNC};

void ClearStencil() {
    // With only the stencil flag given, colour and depth are kept and the 1.0 is ignored.
    if (IDirect3DDevice9* d = D3D_CurrentDevice()) d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

}  // namespace

UiRenderState::UiRenderState(bool linear_filter) {
    // A state added to the table needs kRenderStates raised with it, since that constant sizes the
    // guard array.
    static_assert(kRenderStates == int(std::size(kUiStates)));
    for (int k = 0; k < kRenderStates; ++k) states_[k].emplace(kUiStates[k].first, kUiStates[k].second);
    address_u_.emplace(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    address_v_.emplace(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    filter_.emplace(linear_filter ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    // These holders are built after the render states and samplers; the destructor undoes
    // everything in exactly the opposite order.
    stream_.emplace();
    indices_.emplace();
    texture_.emplace();
    fvf_.emplace();
    divisor_.emplace();
}

UiRenderState::~UiRenderState() {
    divisor_.reset();
    fvf_.reset();
    texture_.reset();
    indices_.reset();
    stream_.reset();
    filter_.reset();
    address_v_.reset();
    address_u_.reset();
    for (int k = kRenderStates - 1; k >= 0; --k) states_[k].reset();
}

// ---------------------------------------------------------------- the pass

bool CWidgets::DetectStencil() {
    // Assume no stencil until one is found. As -1 is not 0, DrawAll doesn't ask again after a
    // failure.
    stencil_mode = -1;
    IDirect3DDevice9* d = D3D_CurrentDevice();
    IDirect3DSurface9* surface = nullptr;
    if (!d || FAILED(d->GetDepthStencilSurface(&surface)) || !surface) return false;
    D3DSURFACE_DESC desc;
    const HRESULT hr = surface->GetDesc(&desc);
    // Released before hr is looked at, so the reference from GetDepthStencilSurface is dropped on
    // both paths.
    surface->Release();
    if (FAILED(hr)) return false;
    // stencil_max is the largest value the stencil bits hold: 4 bits give 15, 8 bits give 255.
    switch (desc.Format) {
        case D3DFMT_D15S1: stencil_max = 1; break;
        case D3DFMT_D24S8: stencil_max = 255; break;
        case D3DFMT_D24X4S4: stencil_max = 15; break;
        default: return false;
    }
    stencil_mode = 1;
    return true;
}

void CWidgets::DrawAll() {
    if (empty()) {
        DrawBalloon();
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> g(GetMenuLock());
        UiRenderState ui(false);
        const int frame = current_frame;
        const int floor = layer_floor;
        // The stamp test skips widgets already drawn in this frame, so a second DrawAll before the
        // frame number changes doesn't draw them again.
        auto drawable = [&](const CWidget* w) { return w->visible && w->drawn_stamp != frame && w->layer >= floor; };
        auto draw = [&](CWidget* w) {
            w->drawn_stamp = current_frame;
            w->Draw();
        };

        // Decided once, when a device is there to ask.
        bool stencil = stencil_mode > 0;
        if (stencil_mode == 0 && D3D_CurrentDevice()) stencil = DetectStencil();

        int layers = 0;
        if (stencil) {
            int last = -1;
            ForEach(
                [&](CWidget* w) {
                    // Counts changes of layer, not widgets, which relies on widgets of one layer
                    // following each other in the walk.
                    if (drawable(w) && w->layer != last) {
                        last = w->layer;
                        ++layers;
                    }
                    return false;
                },
                true);
        }
        IDirect3DDevice9* d = D3D_CurrentDevice();
        // A single layer has nothing to hide from another, so it takes the plain walk further
        // down.
        if (layers > 1 && d) {
            const int top = stencil_max;
            // The references are fitted into the stencil's range. With a 4-bit stencil and 20
            // layers, first_ref is held at 1, references run 2, 3 and so on, and stay at 14 from
            // the thirteenth layer. The cap upper keeps top for active widgets.
            const int first_ref = std::max(top - layers, 1);
            const int upper = std::max(top - 1, 0);
            {
                std::optional<RenderStateGuard> mask[kMaskStateCount];
                std::optional<RenderStateGuard> pass[std::size(kPassStates)];
                ClearStencil();
                for (int k = 0; k < kMaskStateCount; ++k) mask[k].emplace(kMaskStates[k].first, kMaskStates[k].second);
                for (size_t k = 0; k < std::size(kPassStates); ++k) {
                    DWORD now = 0;
                    d->GetRenderState(kPassStates[k], &now);
                    // Setting the value just read changes nothing; the guard is there to remember
                    // it, since the loops below set these states directly.
                    pass[k].emplace(kPassStates[k], now);
                }

                // The mask pass, then the colour pass; both give each layer
                // its reference, counting up from the lowest layer.
                for (const bool mask_pass : {true, false}) {
                    if (!mask_pass) {
                        // The mask pass ran with a depth test that never passes, which kept colour
                        // out and sent each pixel to the depth-fail operation that writes the
                        // reference. Now depth passes, and keeping the stencil on every outcome
                        // leaves the finished mask unchanged.
                        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
                        d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
                        d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
                        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
                    }
                    int ref = first_ref, current = -1;
                    ForEach(
                        [&](CWidget* w) {
                            if (!drawable(w)) return false;
                            if (w->layer != current) {
                                current = w->layer;
                                ref = std::min(upper, ref + 1);
                            }
                            if (mask_pass) {
                                // Active widgets are marked with top, above any layer reference,
                                // so inactive widgets don't paint over that mark in the colour
                                // pass.
                                d->SetRenderState(D3DRS_STENCILREF, w->active ? DWORD(top) : DWORD(ref));
                            } else if (w->active) {
                                d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
                            } else {
                                // Direct3D compares the reference with the stored value: a widget
                                // with reference 5 draws over 0 to 5 but not where 6 was written.
                                d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATEREQUAL);
                                d->SetRenderState(D3DRS_STENCILREF, DWORD(ref));
                            }
                            draw(w);
                            // draw has just stamped the widget with the current frame; one less
                            // makes it drawable again, and the colour pass leaves the proper
                            // stamp.
                            if (mask_pass) --w->drawn_stamp;  // drawn again in the colour pass
                            return false;
                        },
                        true);
                }
                // The last widget's stencil test may still be in force. Against a stencil of 0 any
                // reference passes, so the balloon isn't cut by the mask.
                ClearStencil();
                DrawBalloon();
                // The pass guards go first because they were made last; the mask guards then put
                // back the values from before both.
                for (int k = int(std::size(kPassStates)) - 1; k >= 0; --k) pass[k].reset();
                for (int k = kMaskStateCount - 1; k >= 0; --k) mask[k].reset();
            }
            return;
        }
        ForEach(
            [&](CWidget* w) {
                if (drawable(w)) draw(w);
                return false;
            },
            true);
    }
    // Reached once the block has ended, so the lock is released and the device state restored by
    // then.
    DrawBalloon();
}

void CWidgets::DrawFrame() {
    DrawAll();
    std::lock_guard<std::recursive_mutex> g(GetMenuLock());
    // The input code treats widgets whose stamp equals previous_frame as those on screen, so this
    // must take the number DrawAll has just stamped.
    previous_frame = current_frame;
    current_frame = NextNonZero(current_frame);
}

}  // namespace menu2
