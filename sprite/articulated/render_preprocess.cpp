/*
 * Saves the Direct3D device states that part drawing changes, sets up the common ones and writes
 * the saved values back at the end. The constructor reads everything before it sets anything; the
 * setters then change states during drawing, and Restore, called directly or by the destructor,
 * replays the records. For layered drawing, StartLayer gives each figure its own stencil reference
 * and clears the stencil when the references run out. Without a device nothing is captured and the
 * setters do nothing.
 */
#include "sprite/articulated/render_preprocess.h"

#include "media/d3d/d3d_application.h"
#include "media/settings_view.h"

namespace articulated {

using namespace win;

namespace {

// Only what is listed in these three tables is captured and put back. A state that drawing newly
// changes has to be added here, or it stays changed after Restore.
constexpr D3DRENDERSTATETYPE kCapturedRenderStates[] = {
    D3DRS_ZWRITEENABLE,   D3DRS_ZENABLE,        D3DRS_ZFUNC,         D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,      D3DRS_BLENDOP,        D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA,
    D3DRS_BLENDOPALPHA,   D3DRS_ALPHABLENDENABLE, D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAREF,       D3DRS_TEXTUREFACTOR,  D3DRS_CULLMODE,      D3DRS_STENCILENABLE,
    D3DRS_STENCILREF,     D3DRS_STENCILFUNC,    D3DRS_STENCILPASS,   D3DRS_STENCILZFAIL,
    D3DRS_STENCILFAIL,    D3DRS_STENCILMASK,    D3DRS_STENCILWRITEMASK, D3DRS_COLORWRITEENABLE,
};
constexpr D3DSAMPLERSTATETYPE kCapturedSamplerStates[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER,
                                                          D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
constexpr std::pair<DWORD, D3DTEXTURESTAGESTATETYPE> kCapturedStageStates[] = {
    {1, D3DTSS_RESULTARG}, {1, D3DTSS_COLOROP}, {1, D3DTSS_COLORARG1}, {1, D3DTSS_COLORARG2},
    {1, D3DTSS_ALPHAOP},   {1, D3DTSS_ALPHAARG1}, {2, D3DTSS_COLOROP}, {2, D3DTSS_ALPHAOP},
};

// Reads a state of sampler 0 and gives the fallback when there is no device or the read fails.
int ReadOr(IDirect3DDevice9* device, HRESULT (IDirect3DDevice9::*get)(DWORD, D3DSAMPLERSTATETYPE, DWORD*),
           D3DSAMPLERSTATETYPE type, int fallback) {
    DWORD v = 0;
    if (!device || FAILED((device->*get)(0, type, &v))) return fallback;
    return int(v);
}

}  // namespace

CRenderPreprocess::CRenderPreprocess(const CCapturedTransforms* captured_transforms, bool point_mip,
                                     int alpha_reference, bool layered_mode)
    : layered(layered_mode), alphaReference(alpha_reference), captured(captured_transforms) {
    device_ = D3D_CurrentDevice();
    IDirect3DDevice9* d = device_;
    DWORD v = 0;
    stage0ResultArg = d && SUCCEEDED(d->GetTextureStageState(0, D3DTSS_RESULTARG, &v)) ? int(v) : 1;
    // These values are read before the mip filter is changed below, so they show the caller's
    // settings.
    magFilter = ReadOr(d, &IDirect3DDevice9::GetSamplerState, D3DSAMP_MAGFILTER, 1);
    minFilter = ReadOr(d, &IDirect3DDevice9::GetSamplerState, D3DSAMP_MINFILTER, 1);
    mipFilter = ReadOr(d, &IDirect3DDevice9::GetSamplerState, D3DSAMP_MIPFILTER, 0);
    if (!d) return;

    // GetTexture and GetIndices add a reference to what they return. The object holds these until
    // Restore(true), so both can be bound again even if their other owners let go meanwhile.
    states.textureRead = SUCCEEDED(d->GetTexture(0, &states.texture0));
    if (!states.textureRead) states.texture0 = nullptr;
    states.indicesRead = SUCCEEDED(d->GetIndices(&states.indices));
    if (!states.indicesRead) states.indices = nullptr;
    states.fvfValid = SUCCEEDED(d->GetFVF(&states.fvf));
    for (D3DRENDERSTATETYPE s : kCapturedRenderStates)
        if (SUCCEEDED(d->GetRenderState(s, &v))) states.renderStates[DWORD(s)] = v;
    for (D3DSAMPLERSTATETYPE s : kCapturedSamplerStates)
        if (SUCCEEDED(d->GetSamplerState(0, s, &v))) states.samplerStates[{0, DWORD(s)}] = v;
    for (auto [stage, type] : kCapturedStageStates)
        if (SUCCEEDED(d->GetTextureStageState(stage, type, &v))) states.stageStates[{stage, DWORD(type)}] = v;
    // Set once the reads are done; Restore writes nothing back without it.
    states.captured = true;

    filterMag = magFilter;
    filterMin = minFilter;

    d->SetFVF(0x144);
    d->SetRenderState(D3DRS_ZENABLE, 1);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DWORD mip = D3DTEXF_NONE;
    // Mip-maps are used only when the minification filter is better than point, which is 1. With a
    // linear filter of 2, mip-maps on and point_mip false, the result is D3DTEXF_LINEAR.
    if (media_settings().mip_maps && minFilter > 1) mip = point_mip ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, mip);
}

CRenderPreprocess::~CRenderPreprocess() { Restore(true); }

void CRenderPreprocess::BeginLayered() {}

// Without release the records stay, so the states can be written back again later.
void CRenderPreprocess::Restore(bool release) {
    IDirect3DDevice9* d = device_;
    if (d && states.captured) {
        for (auto& [key, value] : states.stageStates)
            d->SetTextureStageState(key.first, D3DTEXTURESTAGESTATETYPE(key.second), value);
        for (auto& [key, value] : states.samplerStates)
            d->SetSamplerState(key.first, D3DSAMPLERSTATETYPE(key.second), value);
        for (auto& [state, value] : states.renderStates) d->SetRenderState(D3DRENDERSTATETYPE(state), value);
        if (states.fvfValid) d->SetFVF(states.fvf);
        if (states.indicesRead) d->SetIndices(states.indices);
        if (states.textureRead) d->SetTexture(0, states.texture0);
    }
    if (!release) return;
    // Released only after the states are written back, since the device calls above still need the
    // pointers.
    if (states.texture0) states.texture0->Release();
    if (states.indices) states.indices->Release();
    // Emptying the records makes a later call, such as the one from the destructor, do nothing and
    // keeps the references from being released twice.
    states = CapturedDeviceStates{};
}

void CRenderPreprocess::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (device_) device_->SetRenderState(state, value);
}

void CRenderPreprocess::SetSamplerState(D3DSAMPLERSTATETYPE type, DWORD value) {
    if (device_) device_->SetSamplerState(0, type, value);
}

void CRenderPreprocess::SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (device_) device_->SetTextureStageState(stage, type, value);
}

void CRenderPreprocess::SetStateOrCaptured(D3DRENDERSTATETYPE state, DWORD default_value) {
    auto it = states.renderStates.find(DWORD(state));
    SetRenderState(state, it != states.renderStates.end() ? it->second : default_value);
}

// Meant for states that hold a comparison function, because a value of any other kind equal to one
// of these constants would be changed too. The strict form rejects a pixel whose depth equals the
// stored one.
void CRenderPreprocess::SetStrictStateOrCaptured(D3DRENDERSTATETYPE state, DWORD default_value) {
    auto it = states.renderStates.find(DWORD(state));
    DWORD v = it != states.renderStates.end() ? it->second : default_value;
    if (v == D3DCMP_LESSEQUAL) v = D3DCMP_LESS;
    else if (v == D3DCMP_GREATEREQUAL) v = D3DCMP_GREATER;
    SetRenderState(state, v);
}

namespace detail {

// The mask is the highest value the stencil bits can hold: 8 bits give 255 and 4 bits give 15.
// Other formats are treated as having one bit.
int StencilMaskFor(D3DFORMAT format) {
    if (format == D3DFMT_D24S8) return 255;
    if (format == D3DFMT_D24X4S4) return 15;
    return 1;
}

void CRenderPreprocess3D::StartLayer(CRenderPreprocess& p) {
    p.SetRenderState(D3DRS_STENCILENABLE, 1);
    p.SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    p.SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    p.SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    p.SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    const D3DApplication* app = D3DApplication::Get();
    const int mask = StencilMaskFor(app ? app->params.AutoDepthStencilFormat : D3DFMT_UNKNOWN);
    if (stencilStarted) {
        // References count from 1 up to the mask, and 0 means they are used up. With mask 15, the
        // 16th figure gets (15 + 1) & 15 = 0, so the stencil is cleared and counting restarts at
        // 1; with mask 1 this happens for each figure.
        stencilRef = (stencilRef + 1) & mask;
        if (stencilRef != 0) {
            p.SetRenderState(D3DRS_STENCILREF, DWORD(stencilRef));
            return;
        }
    }
    stencilStarted = true;
    stencilRef = 1;
    p.SetRenderState(D3DRS_STENCILREF, 1);
    IDirect3DDevice9* d = p.device();
    if (!d) return;
    // Clears only the stencil, to 0, a value no figure uses as its reference. The whole target is
    // cleared when there is no valid rectangle or the limited clear fails.
    if (!rectValid || FAILED(d->Clear(1, &clearRect, D3DCLEAR_STENCIL, 0, 1.0f, 0)))
        d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

}  // namespace detail

}  // namespace articulated
