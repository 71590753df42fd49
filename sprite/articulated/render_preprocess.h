// The render preprocess: a stack object around part drawing. It reads the
// device states the drawing will change, sets the few states part drawing
// needs, carries the captured transforms of 3-D placement and writes every
// captured state back when it goes. The 3-D kinds add the stencil-layered
// mode, in which a figure of several parts passes the scene's depth test as
// one while its parts still blend with each other.
#pragma once
#include <map>
#include <utility>

#include "platform/d3d9/d3d9.h"
#include "sprite/articulated/captured_transforms.h"

namespace articulated {

// Everything the preprocess puts back; an entry exists only when its read succeeded.
struct CapturedDeviceStates {
    bool captured = false;
    bool textureRead = false;
    win::IDirect3DBaseTexture9* texture0 = nullptr;
    bool indicesRead = false;
    win::IDirect3DIndexBuffer9* indices = nullptr;
    bool fvfValid = false;
    win::DWORD fvf = 0;
    std::map<win::DWORD, win::DWORD> renderStates;
    std::map<std::pair<win::DWORD, win::DWORD>, win::DWORD> samplerStates;  // (sampler, type)
    std::map<std::pair<win::DWORD, win::DWORD>, win::DWORD> stageStates;    // (stage, type)
};

class CRenderPreprocess {
public:
    // captured: the camera for 3-D placement (may be null); point_mip: point
    // rather than linear mip filtering while mip-maps are on; alpha_reference:
    // when not 0, parts are drawn twice, writing depth only where their alpha
    // passes the reference; layered: the stencil-layered mode.
    CRenderPreprocess(const CCapturedTransforms* captured, bool point_mip, int alpha_reference, bool layered);
    virtual ~CRenderPreprocess();
    CRenderPreprocess(const CRenderPreprocess&) = delete;
    CRenderPreprocess& operator=(const CRenderPreprocess&) = delete;

    // Starts one figure of the layered mode (nothing in the base).
    virtual void BeginLayered();
    // Writes every captured state back; with release also drops the captured
    // references and records.
    void Restore(bool release);
    // The state's captured value when it was captured, else the default.
    void SetStateOrCaptured(win::D3DRENDERSTATETYPE state, win::DWORD default_value);
    // The same, with LESSEQUAL made LESS and GREATEREQUAL made GREATER.
    void SetStrictStateOrCaptured(win::D3DRENDERSTATETYPE state, win::DWORD default_value);

    win::IDirect3DDevice9* device() const { return device_; }
    void SetRenderState(win::D3DRENDERSTATETYPE state, win::DWORD value);
    void SetSamplerState(win::D3DSAMPLERSTATETYPE type, win::DWORD value);
    void SetStageState(win::DWORD stage, win::D3DTEXTURESTAGESTATETYPE type, win::DWORD value);

    // ---- fields, read and cached by the drawing
    int stage0ResultArg = 1;
    int magFilter = 1, minFilter = 1;
    int mipFilter = 0;
    bool layered = false;
    int alphaReference = 0;
    const CCapturedTransforms* captured = nullptr;
    CapturedDeviceStates states;
    int blendInForce = 5;
    int multiplyStage = -1;
    int addressMode = 0x7FFFFFFF;
    int filterMag = 1, filterMin = 1;
    int notifiedBlend = 5;

private:
    win::IDirect3DDevice9* device_ = nullptr;
};

namespace detail {

class CRenderPreprocess2D {};

class CRenderPreprocess3D {
public:
    win::D3DRECT clearRect;
    bool rectValid = false;
    bool stencilStarted = false;
    int stencilRef = 0;

protected:
    // Stencil states on, and the next stencil reference (clearing the stencil
    // on first use and whenever the references run out).
    void StartLayer(CRenderPreprocess& preprocess);
};

// The stencil reference mask of a depth-stencil format: 255 for D24S8, 15
// for D24X4S4, 1 otherwise.
int StencilMaskFor(win::D3DFORMAT format);

}  // namespace detail

class CExternalTransformRenderPreprocess2D : public detail::CRenderPreprocess2D, public CRenderPreprocess {
public:
    CExternalTransformRenderPreprocess2D(const CCapturedTransforms* captured, bool point_mip, int alpha_reference,
                                         bool layered)
        : CRenderPreprocess(captured, point_mip, alpha_reference, layered) {}
};

class CExternalTransformRenderPreprocess3D : public detail::CRenderPreprocess3D, public CRenderPreprocess {
public:
    CExternalTransformRenderPreprocess3D(const CCapturedTransforms* captured, bool point_mip, int alpha_reference,
                                         bool layered)
        : CRenderPreprocess(captured, point_mip, alpha_reference, layered) {}
    void BeginLayered() override { StartLayer(*this); }
};

// Captures its own transforms, with an identity world.
class CInternalTransformRenderPreprocess3D : public CCapturedTransforms,
                                             public detail::CRenderPreprocess3D,
                                             public CRenderPreprocess {
public:
    CInternalTransformRenderPreprocess3D(bool point_mip, int alpha_reference, bool layered)
        : CRenderPreprocess(this, point_mip, alpha_reference, layered) {
        Capture(true);
    }
    void BeginLayered() override { StartLayer(*this); }
};

}  // namespace articulated
